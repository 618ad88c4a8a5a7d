#pragma once
// Microsoft Excel through COM automation: the calls the offer generator and the repair
// reader make, one function each, named after Excel's object model. Without Qt; the
// SpreadsheetApp backend (excel_spreadsheet_app.cpp) adapts it to the program's types.
#include "platform/windows/com_dispatch.h"

#include <memory>
#include <string>
#include <vector>

namespace excel {

// Excel's constants the program passes.
inline constexpr long XL_SHEET_VISIBLE = -1;
inline constexpr long XL_SHEET_HIDDEN = 0;
inline constexpr long XL_WORKBOOK_MACRO_ENABLED = 52; // xlOpenXMLWorkbookMacroEnabled (.xlsm)
inline constexpr long XL_EXCEL_LINKS = 1;             // xlExcelLinks, also xlLinkTypeExcelLinks
inline constexpr long XL_TYPE_PDF = 0;                // xlTypePDF
inline constexpr long XL_REPAIR_FILE = 1;             // xlRepairFile, for CorruptLoad

// The retry rule for busy refusals, where a caller cannot apply its own (Quit).
inline constexpr int BUSY_ATTEMPTS = 6;
inline constexpr int BUSY_DELAY_MS = 700;

// A date-time as a cell gives it: the wall-clock value, no time zone.
struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// One value of Range.Value.
struct CellValue {
    enum class Kind { Empty, Text, Number, DateTime, Boolean, Error };
    Kind kind = Kind::Empty;
    double number = 0; // Number; Boolean as 0/1
    std::wstring text; // Text; Error as "#N/A", "#DIV/0!", ...
    DateTime date_time;
};
using CellRows = std::vector<std::vector<CellValue>>;

// The text Excel shows for an error value (CVErr code 2042 is "#N/A").
std::wstring error_value_text(long cverr_code);
// A VARIANT from Range.Value as a cell value.
CellValue cell_value_of(const VARIANT& v);
// Range.Value of a block: a two-dimensional array, or one value for a single cell; row
// by row, `columns` values each.
bool cell_rows_of(const com::Variant& value, int columns, CellRows* out, com::Error* error);

// Worksheet.UsedRange, 1-based.
struct UsedRange {
    long row = 1, column = 1, rows = 1, columns = 1;
};

// A sheet chosen for reading (Sheets(name), ActiveSheet, Sheets(n)).
class Sheet {
public:
    explicit Sheet(com::Dispatch sheet) : sheet_(std::move(sheet)) {}
    // UsedRange.Row, .Column, .Rows.Count, .Columns.Count.
    bool used_range(UsedRange* out, com::Error* error) const;
    // Range(Cells(first_row, first_col), Cells(last_row, last_col)).Value.
    bool read_range(long first_row, long first_col, long last_row, long last_col, CellRows* out,
                    com::Error* error) const;

private:
    com::Dispatch sheet_;
};

// A defined name of a workbook, taken from a snapshot of Workbook.Names. `name` is
// Name.Name as Excel gives it: a sheet's own name carries its sheet ("Sheet1!Print_Area").
class Name {
public:
    Name(std::wstring name, com::Dispatch object) : name(std::move(name)), object_(std::move(object)) {}
    bool refers_to(std::wstring* out, com::Error* error) const; // Name.RefersTo
    bool refers_to_range(com::Error* error) const;              // reading Name.RefersToRange
    bool delete_name(com::Error* error) const;                  // Name.Delete

    std::wstring name;

private:
    com::Dispatch object_;
};

// An open workbook. Closed without saving by the destructor when close() was not called.
class Workbook {
public:
    explicit Workbook(com::Dispatch book) : book_(std::move(book)) {}
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Reading (repair reader).
    bool sheet_names(std::vector<std::wstring>* out, com::Error* error) const; // Sheets, each .Name
    std::unique_ptr<Sheet> sheet_named(const std::wstring& name, com::Error* error) const; // Sheets(name)
    std::unique_ptr<Sheet> active_sheet(com::Error* error) const;                          // ActiveSheet
    std::unique_ptr<Sheet> sheet_at(long position, com::Error* error) const;               // Sheets(position)

    // Changing (offers).
    bool link_sources(std::vector<std::wstring>* out, com::Error* error) const; // LinkSources(1)
    bool break_link(const std::wstring& link, com::Error* error) const;        // BreakLink(Name:=, Type:=1)
    bool names(std::vector<Name>* out, com::Error* error) const;               // Names, each Name
    bool worksheet_names(std::vector<std::wstring>* out, com::Error* error) const; // Worksheets, each .Name
    bool save_as_macro_enabled(const std::wstring& path, com::Error* error) const; // SaveAs(path, FileFormat:=52)
    bool set_cell_text(const std::wstring& sheet, const std::wstring& cell, const std::wstring& text,
                       com::Error* error) const; // Worksheets(sheet).Range(cell).Value = text
    bool set_sheet_visible(const std::wstring& sheet, bool visible, com::Error* error) const; // .Visible = -1 / 0
    bool activate_sheet(const std::wstring& sheet, com::Error* error) const;                  // .Activate()
    bool save(com::Error* error) const;                                                       // Save()
    bool export_active_sheet_pdf(const std::wstring& path, com::Error* error) const; // ActiveSheet.ExportAsFixedFormat(0, path)

    // Close(False). Later calls do nothing.
    bool close(com::Error* error);

private:
    com::Dispatch worksheet(const std::wstring& sheet, com::Error* error) const; // Worksheets(sheet)

    com::Dispatch book_;
    bool closed_ = false;
};

// An Excel of the program's own, in a process of its own. Quit by the destructor when
// quit() was not called.
class Application {
public:
    // A new Excel.Application (never the user's running one), hidden, without alerts,
    // link updates or event macros.
    static std::unique_ptr<Application> start(com::Error* error);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Workbooks.Open(path, UpdateLinks:=0).
    std::unique_ptr<Workbook> open(const std::wstring& path, com::Error* error) const;
    // Workbooks.Open(path, UpdateLinks:=0, ReadOnly:=True, CorruptLoad:=xlRepairFile).
    std::unique_ptr<Workbook> open_for_repair(const std::wstring& path, com::Error* error) const;

    // Application.Quit, through the busy retry; failures are ignored.
    void quit();

private:
    Application() = default;

    com::Apartment apartment_; // first in, last out: every reference is released inside it
    com::Dispatch app_;
};

} // namespace excel
