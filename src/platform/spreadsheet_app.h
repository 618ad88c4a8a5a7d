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
//   SpreadsheetBook              one workbook opened to be read (repair): Sheets(...),
//                                ActiveSheet, UsedRange, Range(...).Value, Close(False)
//   SpreadsheetWorkbook          one workbook opened to be changed (offers):
//                                LinkSources/BreakLink, Names, Worksheets, SaveAs,
//                                Range(...).Value =, Visible, Activate, Save,
//                                ActiveSheet.ExportAsFixedFormat, Close(False)
// Every call reports failure as a result; nothing throws across this interface.

// What a failed call reports: the application's text and, from COM, its HRESULT (so a
// caller can tell "busy, try again" from a real failure); 0 elsewhere.
struct SpreadsheetError {
    QString text;
    std::int32_t code = 0;
};

// RPC_E_CALL_REJECTED and RPC_E_SERVERCALL_RETRYLATER: the application is busy and
// refused the call; the same call may work a moment later.
inline constexpr std::int32_t SPREADSHEET_CALL_REJECTED = std::int32_t(0x80010001u);
inline constexpr std::int32_t SPREADSHEET_RETRY_LATER = std::int32_t(0x8001010Au);

inline bool is_spreadsheet_busy(const SpreadsheetError& error)
{
    return error.code == SPREADSHEET_CALL_REJECTED || error.code == SPREADSHEET_RETRY_LATER;
}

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

// A defined name of a workbook, as Workbook.Names tells them apart.
// Excel gives a sheet's own name with its sheet in the name ("Sheet1!Print_Area") and
// leaves local_sheet at -1.
struct SpreadsheetName {
    QString name;
    int local_sheet = -1; // position (0-based) of the sheet a local name belongs to; -1: the workbook
};

// A workbook opened to be changed and saved under another name. The file it was opened
// from is never written. Closing (without saving) happens in the destructor when close()
// was not called.
class SpreadsheetWorkbook {
public:
    virtual ~SpreadsheetWorkbook() = default;

    // Workbook.LinkSources(xlExcelLinks): the other workbooks it takes values from.
    virtual bool link_sources(QStringList* links, SpreadsheetError* error) = 0;
    // Workbook.BreakLink(link, xlLinkTypeExcelLinks): formulas reading from the link
    // keep their values instead.
    virtual bool break_link(const QString& link, SpreadsheetError* error) = 0;

    // Workbook.Names.
    virtual bool names(std::vector<SpreadsheetName>* out, SpreadsheetError* error) = 0;
    // Name.RefersTo: "=Sheet1!$A$1:$B$4".
    virtual bool name_refers_to(const SpreadsheetName& name, QString* out, SpreadsheetError* error) = 0;
    // Reading Name.RefersToRange: fails when the name denotes no cells.
    virtual bool name_refers_to_range(const SpreadsheetName& name, SpreadsheetError* error) = 0;
    // Name.Delete.
    virtual bool delete_name(const SpreadsheetName& name, SpreadsheetError* error) = 0;

    // Workbook.Worksheets, each Worksheet.Name, in workbook order (no chart sheets).
    virtual bool worksheet_names(QStringList* out, SpreadsheetError* error) = 0;
    // Workbook.SaveAs(path, xlOpenXMLWorkbookMacroEnabled): from then on the workbook is
    // that file.
    virtual bool save_as_macro_enabled(const QString& path, SpreadsheetError* error) = 0;
    // Worksheets(sheet).Range(cell).Value = text.
    virtual bool set_cell_text(const QString& sheet, const QString& cell, const QString& text,
                               SpreadsheetError* error) = 0;
    // Worksheets(sheet).Visible = xlSheetVisible / xlSheetHidden.
    virtual bool set_sheet_visible(const QString& sheet, bool visible, SpreadsheetError* error) = 0;
    // Worksheets(sheet).Activate.
    virtual bool activate_sheet(const QString& sheet, SpreadsheetError* error) = 0;
    // Workbook.Save: writes the file named by the last SaveAs.
    virtual bool save(SpreadsheetError* error) = 0;
    // Workbook.ActiveSheet.ExportAsFixedFormat(xlTypePDF, path): the active sheet as it
    // is now, by its print area and page setup, replacing a file at `path`. A backend
    // that prints by starting another program may only queue the export (*queued set);
    // the session's finish_pdf_exports() then writes every queued PDF in one go and
    // tells each one's result.
    virtual bool export_active_sheet_pdf(const QString& path, bool* queued, SpreadsheetError* error) = 0;
    // Workbook.Close(SaveChanges:=False).
    virtual bool close(SpreadsheetError* error) = 0;
};

// The outcome of one queued PDF export.
struct PdfExportResult {
    QString path;
    bool written = false;
    SpreadsheetError error;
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

    // Workbooks.Open(path, UpdateLinks:=0): a workbook to change and save elsewhere.
    virtual std::unique_ptr<SpreadsheetWorkbook> open(const QString& path, SpreadsheetError* error) = 0;
    // Writes the PDFs that export_active_sheet_pdf queued since the last call, and gives
    // one result per queued export, in the order they were asked for. Nothing is queued
    // where exports are written at once.
    virtual std::vector<PdfExportResult> finish_pdf_exports() = 0;

    // Application.Quit; failures are ignored. Also done by the destructor. Exports still
    // queued are dropped.
    virtual void quit() = 0;
};

class SpreadsheetApp {
public:
    virtual ~SpreadsheetApp() = default;
    // Starts a new instance for one run; null with the reason when the application is
    // missing or does not start.
    virtual std::unique_ptr<SpreadsheetSession> start(SpreadsheetError* error) = 0;

    // Each backend words what the user is told about it, so a message names the
    // application the machine really uses.
    // The application's name as the user knows it ("Excel"), for titles and labels.
    virtual QString name() const = 0;
    // The sentence shown when start() failed with `reason`: what could not be started
    // and what to check.
    virtual QString start_failure_text(const QString& reason) const = 0;
    // Why a copy waits in the temporary folder: saving it into the download folder was
    // refused.
    virtual QString download_refused_text() const = 0;
};

// The portable spreadsheet application: LibreOffice with the program's own workbook
// editor. (On Windows the composition root uses Excel instead.)
std::unique_ptr<SpreadsheetApp> make_platform_spreadsheet_app();
