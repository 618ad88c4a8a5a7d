#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Streaming reader of xlsx/xlsm packages (Office Open XML spreadsheets) over libzip.
// Every reader of the program goes through it: the database store, the imports and the
// templates. Failures are results: open() and the sheet readers give false/empty and
// error() names the problem in plain English words for the console and boxes; a file
// the system will not let us read (no permission, locked by another program) or that is
// no workbook package (empty, a folder, password-protected, an old .xls: workbook_kind)
// is told in Vietnamese, naming the file, since that one the user can set right.
namespace xlsx {

enum class SheetState { Visible, Hidden, VeryHidden };

struct SheetInfo {
    QString name;
    SheetState state = SheetState::Visible;
    QString part; // package path of the sheet part, e.g. "xl/worksheets/sheet1.xml"
    bool is_worksheet = true; // false for chart, dialog and macro sheets (no cells)
};

enum class CellKind : std::uint8_t { Blank, Text, Number, Boolean, Error };

// A cell as the streaming reader hands it out. `text` is valid only during the call.
struct CellRef {
    int row = 0; // 0-based
    int col = 0; // 0-based
    CellKind kind = CellKind::Blank;
    double number = 0;       // Number; Boolean as 0/1
    std::string_view text;   // Text (UTF-8, rich-text runs joined); Error ("#N/A")
    int shared_index = -1;   // >= 0 when the text is shared string number shared_index
    bool is_date = false;    // a Number whose number format is a date or time format
    bool has_formula = false;
    int style = 0;           // cellXfs index ("s" attribute)
};

// A cell kept in memory by read_sheet().
struct Cell {
    CellKind kind = CellKind::Blank;
    double number = 0;
    QString text;
    bool is_date = false;
    bool has_formula = false;
    QString number_format; // resolved format code ("General", "dd/mm/yyyy", "0.00", ...)
};

// 0-based, inclusive.
struct CellRange {
    int first_row = 0, first_col = 0, last_row = 0, last_col = 0;
    bool contains(int r, int c) const { return r >= first_row && r <= last_row && c >= first_col && c <= last_col; }
};

// A whole worksheet in memory, for small workbooks (CV forms, lists, templates).
class Sheet {
public:
    // nullptr when the sheet holds no cell there.
    const Cell* cell(int row, int col) const;
    // Last row / column that holds a cell element (even an empty one), -1 when none.
    int max_row() const { return max_row_; }
    int max_col() const { return max_col_; }
    std::optional<CellRange> dimension; // the used range the workbook records, if any
    std::vector<CellRange> merged;
    // Internal: filled by the reader.
    void put(int row, int col, Cell c);

private:
    std::map<std::pair<int, int>, Cell> cells_;
    int max_row_ = -1, max_col_ = -1;
};

class WorkbookReader {
public:
    WorkbookReader();
    ~WorkbookReader();
    WorkbookReader(const WorkbookReader&) = delete;
    WorkbookReader& operator=(const WorkbookReader&) = delete;

    // Opens the package and reads its workbook, relationships, styles and shared strings.
    bool open(const QString& path);
    void close();
    bool is_open() const;
    QString error() const;

    const std::vector<SheetInfo>& sheets() const;
    int active_sheet() const;                    // index into sheets()
    int sheet_index(const QString& name) const;  // exact name, -1 when absent
    // The same for sheets that hold cells: -1 also when the name is a chart sheet's.
    int worksheet_index(const QString& name) const;
    int first_worksheet() const; // in workbook order, -1 when there is none
    bool date1904() const;

    std::size_t shared_string_count() const;
    std::string_view shared_string(std::size_t index) const;

    // Streams the cells of one sheet in document order (rows ascending). The sink gives
    // false to stop early. Gives false with error() on malformed or missing parts;
    // the cells before the fault have then been handed out. The sheet is inflated and
    // parsed on other threads while the sink runs on the caller's; the sink may use
    // the const members (shared_string, number_format, ...) but nothing else.
    using CellSink = std::function<bool(const CellRef&)>;
    bool stream_sheet(int index, const CellSink& sink);
    // The same, also giving the used range the sheet records (nullopt when it records
    // none), for readers that stream a big sheet but need its recorded extent. It is set
    // before the first cell reaches the sink, since the part records it ahead of the cells.
    bool stream_sheet(int index, const CellSink& sink, std::optional<CellRange>* dimension);

    // Reads one sheet fully (cells, merged ranges, recorded used range). Malformed
    // ranges are left out; nothing is sized by them.
    std::optional<Sheet> read_sheet(int index);

    // Resolved number format code of a cellXfs index.
    QString number_format(int style) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace xlsx
