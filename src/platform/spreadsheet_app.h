#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// A spreadsheet application driven by the program: Microsoft Excel through COM on
// Windows, LibreOffice (with the program's own workbook reader) here. The operations
// follow Excel's object model, one call each, so a feature reads the same on both:
//   SpreadsheetApp::start        new Excel.Application of its own (never the user's
//                                running one), hidden, no alerts, no link updates, no
//                                event macros
//   SpreadsheetSession           Workbooks.Open ..., Application.Quit
//   SpreadsheetBook              one open Workbook: Sheets(...), ActiveSheet,
//                                UsedRange, Range(...).Value, Close(False)
// Every call reports failure as a result; nothing throws across this interface.
// Offer generation adds its operations (Open for editing, LinkSources/BreakLink, Names,
// SaveAs, writing a cell, sheet visibility, Activate, Save, ExportAsFixedFormat) to
// the session and the book in the same way.

// What a failed call reports: the application's text and, from COM, its HRESULT (so a
// caller can tell "busy, try again" from a real failure); 0 elsewhere.
struct SpreadsheetError {
    QString text;
    std::int32_t code = 0;
};

// One cell value as Range.Value gives it: numbers always as floating values, dates as
// date-times, error cells as their code text ("#N/A").
struct SpreadsheetValue {
    enum class Kind : std::uint8_t { Empty, Text, Number, DateTime, Boolean, Error };
    Kind kind = Kind::Empty;
    double number = 0;   // Number; Boolean as 0/1
    QString text;        // Text, Error
    QDateTime date_time; // DateTime: the wall-clock value the cell shows (UTC spec, no zone shift)
};

// Worksheet.UsedRange: 1-based like Excel. An empty sheet gives A1 with one row and one
// column, as Excel does.
struct UsedRange {
    int first_row = 1;
    int first_col = 1;
    int row_count = 1;
    int col_count = 1;
    int last_row() const { return first_row + row_count - 1; }
    int last_col() const { return first_col + col_count - 1; }
};

// A block of values, row by row; every row holds the block's column count.
using SpreadsheetRows = std::vector<std::vector<SpreadsheetValue>>;

// An open workbook. Closing happens in the destructor when close() was not called.
class SpreadsheetBook {
public:
    virtual ~SpreadsheetBook() = default;

    // Names of all sheets in workbook order (Workbook.Sheets).
    virtual QStringList sheet_names() const = 0;
    // Chooses the sheet the reading calls below work on.
    virtual bool select_sheet(const QString& name, SpreadsheetError* error) = 0; // Sheets(name)
    virtual bool select_active_sheet(SpreadsheetError* error) = 0;               // ActiveSheet
    virtual bool select_sheet_at(int position, SpreadsheetError* error) = 0;     // Sheets(position), 1-based

    virtual bool used_range(UsedRange* out, SpreadsheetError* error) = 0;
    // Range(Cells(first_row, first_col), Cells(last_row, last_col)).Value, 1-based and
    // inclusive.
    virtual bool read_range(int first_row, int first_col, int last_row, int last_col, SpreadsheetRows* out,
                            SpreadsheetError* error) = 0;

    // Workbook.Close(SaveChanges:=False); failures are ignored.
    virtual void close() = 0;
};

// A running application instance of the program's own.
class SpreadsheetSession {
public:
    virtual ~SpreadsheetSession() = default;

    // Names the files this session is about to open with open_for_repair, all at once,
    // so a backend that repairs by converting starts its converter once for all of them.
    // Calling it is optional; open_for_repair repairs a file it was not told about alone.
    virtual void prepare_repair(const QStringList& paths) = 0;
    // Workbooks.Open(path, UpdateLinks:=0, ReadOnly:=True, CorruptLoad:=xlRepairFile):
    // opens a damaged file with whatever the application can recover of it.
    virtual std::unique_ptr<SpreadsheetBook> open_for_repair(const QString& path, SpreadsheetError* error) = 0;

    // Application.Quit; failures are ignored. Also done by the destructor.
    virtual void quit() = 0;
};

class SpreadsheetApp {
public:
    virtual ~SpreadsheetApp() = default;
    // Starts a new instance for one run; null with the reason when the application is
    // missing or does not start.
    virtual std::unique_ptr<SpreadsheetSession> start(SpreadsheetError* error) = 0;
};

// The spreadsheet application of this platform.
std::unique_ptr<SpreadsheetApp> make_platform_spreadsheet_app();
