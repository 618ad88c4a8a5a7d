#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class SpreadsheetApp;
class SpreadsheetSession;

// The three readers of interview-result files. Result files come from many hands and
// are sometimes damaged, so each file is read by the first reader that succeeds:
//   1. the program's workbook reader (the active sheet unless the named one exists);
//   2. the tolerant reader, which picks cells out of the worksheet XML text and so
//      ignores damage anywhere else (the first listed sheet unless the named one);
//   3. the spreadsheet application opening the file in repair mode (the named sheet,
//      else the active one, else the first).
// Values come back as their plain text: text as it is, whole numbers in digits,
// fractional numbers in their shortest form (whole-valued ones with ".0"), date-times as
// "2024-05-01 09:30:00", times as "09:30:00", booleans "True"/"False". The tolerant
// reader gives the texts the file stores (numbers as written, dates as serials); the
// repair reader gives every number as a fractional one (12345.0), as Excel's
// automation interface hands numbers out.
namespace import3 {

struct SourceRequest {
    QString sheet_name;
    int start_row = 2; // 1-based
    int span = 1;      // columns 1..span
};

// Rows from the start row to the sheet's last row. A row holds `span` values, or none at
// all when every value would be empty; a value past the end of a row reads as empty.
struct SourceRows {
    bool ok = false;
    QString error;
    bool beyond_repair = false; // no repair can make a workbook of the file
    std::vector<QStringList> rows;
};

SourceRows read_with_xlsx_reader(const QString& path, const SourceRequest& request);
SourceRows read_with_text_reader(const QString& path, const SourceRequest& request);
SourceRows read_with_repair(SpreadsheetSession& session, const QString& path, const SourceRequest& request);

enum class Reader { None, Xlsx, Text, Repair };
// The label that names a reader in a file's error text ("xlsx: ", "đọc thô: "); the
// repair reader is named after `app`, the application that repairs ("Excel repair: ").
QString reader_label(Reader reader, const SpreadsheetApp* app = nullptr);

struct FileRows {
    QString path;
    Reader reader = Reader::None; // None: no reader could read the file
    QString error;                // the three readers' failures, joined with "; "
    std::vector<QStringList> rows;
    bool stopped_before = false;  // not read at all: the run was stopped first
    bool ok() const { return reader != Reader::None; }
};

// Reads every file, in order. Files that neither of the first two readers can read are
// handed to the repair reader together at the end, in one session of `app` (started
// only when needed) until a file fails in it: the files after that one get a new session.
// Without an app the repair reader fails. A file that is no workbook package
// (xlsx::workbook_kind: empty, a folder, password-protected, text) fails at once with
// the sentence that says so, and one in which nothing looks like a ZIP member is not
// handed to the repair, which could not read it either; an old .xls goes straight to
// the repair, which converts it.
// `take_up`, when given, is asked before each file, numbered by the files finished
// before it (so the number never goes back when a file waits for the repair); false
// stops the reading there: the files not reached are marked stopped_before and the ones
// finished keep their rows.
using TakeUpFile = std::function<bool(int number, int total, const QString& file_name)>;
std::vector<FileRows> read_source_files(const QStringList& paths, const SourceRequest& request, SpreadsheetApp* app,
                                        const TakeUpFile& take_up = {});

} // namespace import3
