/*
 * Recovers damaged workbooks, edits workbooks and prints them to PDF, running LibreOffice as a
 * headless child process and editing xlsx packages in process. A session owns a temporary folder
 * for repair inputs, converted books, print copies and LibreOffice profiles. For repair,
 * prepare_repair salvages or copies files and converts them in one run, and open_for_repair reads
 * a result. Exporting a PDF from an edited workbook just queues a print copy; finish_pdf_exports
 * then prints the queue in one run. Quitting drops both queue and folder, so finishing must come
 * first.
 */
#include "platform/libreoffice_spreadsheet_app.h"

#include "core/column_letters.h"
#include "xlsx/package_editor.h"
#include "xlsx/number_formats.h"
#include "xlsx/workbook_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <map>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>
#endif

namespace {

// How a run ended. With started false, error holds the reason; after a timeout or a crash
// exit_code stays -1, so a caller that tests for 0 cannot take a broken run for a good one.
struct ProcessResult {
    bool started = false;
    bool timed_out = false;
    int exit_code = -1;
    QString error;
};

// Runs a program without a shell, its output dropped, feeding `input` on its standard
// input, and ends it with its whole process group when it outlives `timeout_ms`.
ProcessResult run_limited(const QString& program, const QStringList& arguments, const QByteArray& input,
                          int timeout_ms)
{
    ProcessResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    // A group of its own, so the converter's children end with it.
    process.setChildProcessModifier([] { ::setsid(); });
#endif
    process.start();
    if (!process.waitForStarted(30000)) {
        result.error = process.errorString();
        return result;
    }
    result.started = true;
    if (!input.isEmpty())
        process.write(input);
    // Closing the channel gives the program end of input once the pending bytes are written, so
    // one that prompts again does not wait for answers that never come.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeout_ms)) {
        // setsid made the child the leader of a group whose id is its process id, so the negative
        // id below also reaches helpers that stayed in that group. kill() covers platforms without
        // that call, and the last wait, up to 10 seconds, lets QProcess collect the ended child
        // before it is destroyed.
        result.timed_out = true;
#ifdef Q_OS_UNIX
        ::kill(-pid_t(process.processId()), SIGKILL);
#endif
        process.kill();
        process.waitForFinished(10000);
        return result;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        result.error = QStringLiteral("chương trình bị dừng bất thường");
        return result;
    }
    result.exit_code = process.exitCode();
    return result;
}

// A configured program wins and has no fall-back to the default names: a path to an executable is
// used as it is, anything else is looked up on PATH. Without a setting the first of the names
// found on PATH is taken, so for soffice and libreoffice the second counts when the first is
// absent. Empty means nothing was found.
QString find_program(const QString& configured, const QStringList& names)
{
    if (!configured.isEmpty())
        return QFileInfo(configured).isExecutable() ? configured : QStandardPaths::findExecutable(configured);
    for (const QString& name : names)
        if (const QString found = QStandardPaths::findExecutable(name); !found.isEmpty())
            return found;
    return {};
}

// Zip packages begin with the letters PK. An unreadable or empty file gives false, as does the old
// binary .xls format, and such files are copied for LibreOffice without going through zip.
bool looks_like_zip(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "PK";
}

SpreadsheetValue value_of(const xlsx::CellRef& cell, bool date1904)
{
    SpreadsheetValue v;
    switch (cell.kind) {
    case xlsx::CellKind::Blank:
        break;
    case xlsx::CellKind::Text:
        v.kind = SpreadsheetValue::Kind::Text;
        v.text = QString::fromUtf8(cell.text.data(), qsizetype(cell.text.size()));
        break;
    case xlsx::CellKind::Error:
        v.kind = SpreadsheetValue::Kind::Error;
        v.text = QString::fromUtf8(cell.text.data(), qsizetype(cell.text.size()));
        break;
    case xlsx::CellKind::Boolean:
        v.kind = SpreadsheetValue::Kind::Boolean;
        v.number = cell.number;
        break;
    case xlsx::CellKind::Number:
        if (cell.is_date) {
            // date1904 picks the day that serial numbers count from, so the same number names
            // different days in the two systems. A serial that gives no valid date falls out of
            // this block and is kept as a plain number.
            const QDateTime at = xlsx::serial_to_datetime(cell.number, date1904);
            if (at.isValid()) {
                v.kind = SpreadsheetValue::Kind::DateTime;
                v.date_time = at;
                break;
            }
        }
        v.kind = SpreadsheetValue::Kind::Number;
        v.number = cell.number;
        break;
    }
    return v;
}

// A workbook LibreOffice wrote after recovering it, read by the program's own reader.
class ConvertedBook : public SpreadsheetBook {
public:
    bool open(const QString& path, SpreadsheetError* error)
    {
        if (reader_.open(path))
            return true;
        error->text = QStringLiteral("không đọc được file LibreOffice đã sửa: %1").arg(reader_.error());
        return false;
    }

    QStringList sheet_names() const override
    {
        QStringList names;
        for (const xlsx::SheetInfo& s : reader_.sheets())
            names.append(s.name);
        return names;
    }

    bool select_sheet(const QString& name, SpreadsheetError* error) override
    {
        return select(reader_.sheet_index(name), QStringLiteral("không có sheet '%1'").arg(name), error);
    }

    bool select_active_sheet(SpreadsheetError* error) override
    {
        return select(reader_.active_sheet(), QStringLiteral("không có sheet đang active"), error);
    }

    bool select_sheet_at(int position, SpreadsheetError* error) override
    {
        // Positions count from 1: position 1 is index 0, and position 0 becomes -1, which select
        // refuses.
        return select(position - 1, QStringLiteral("không có sheet thứ %1").arg(position), error);
    }

    // Gives the smallest rectangle round the stored cells, as first row, first column, row count
    // and column count. Cells at (2,3) and (5,4) give 2, 3, 4, 2. A sheet without cells succeeds
    // with a default UsedRange.
    bool used_range(UsedRange* out, SpreadsheetError* error) override
    {
        if (!load_cells(error))
            return false;
        *out = UsedRange{};
        if (cells_.empty())
            return true;
        int first_row = INT_MAX, first_col = INT_MAX, last_row = 0, last_col = 0;
        for (const auto& [at, value] : cells_) {
            first_row = std::min(first_row, at.first);
            last_row = std::max(last_row, at.first);
            first_col = std::min(first_col, at.second);
            last_col = std::max(last_col, at.second);
        }
        *out = UsedRange{first_row, first_col, last_row - first_row + 1, last_col - first_col + 1};
        return true;
    }

    // Bounds are 1-based and inclusive. The result is a full rectangle in which positions without
    // a stored cell keep default values: rows 2 to 3 and columns 2 to 4 give 2 rows of 3 values,
    // and the cell (3,2) lands at [1][0]. A reversed or non-positive range fails with out left
    // empty.
    bool read_range(int first_row, int first_col, int last_row, int last_col, SpreadsheetRows* out,
                    SpreadsheetError* error) override
    {
        out->clear();
        if (first_row < 1 || first_col < 1 || last_row < first_row || last_col < first_col) {
            error->text = QStringLiteral("vùng ô không hợp lệ");
            return false;
        }
        if (!load_cells(error))
            return false;
        out->assign(std::size_t(last_row - first_row + 1), std::vector<SpreadsheetValue>(std::size_t(last_col - first_col + 1)));
        // The map sorts by row and then column, and columns start at 1, so {first_row, 0} comes
        // before the first cell of that row. The walk stops after last_row; columns outside the
        // range are skipped one by one.
        for (auto it = cells_.lower_bound({first_row, 0}); it != cells_.end() && it->first.first <= last_row; ++it) {
            const auto [row, col] = it->first;
            if (col >= first_col && col <= last_col)
                (*out)[std::size_t(row - first_row)][std::size_t(col - first_col)] = it->second;
        }
        return true;
    }

    void close() override
    {
        reader_.close();
        cells_.clear();
        selected_ = -1;
    }

private:
    // Shared end of the three selection methods. `missing` is the message for an index outside the
    // sheet list, negative ones included. Sheets that are not worksheets are refused too, and a
    // refused choice leaves the earlier selection and its cells in place.
    bool select(int index, const QString& missing, SpreadsheetError* error)
    {
        const auto& sheets = reader_.sheets();
        if (index < 0 || index >= int(sheets.size())) {
            error->text = missing;
            return false;
        }
        if (!sheets[std::size_t(index)].is_worksheet) {
            error->text = QStringLiteral("sheet '%1' không phải bảng tính").arg(sheets[std::size_t(index)].name);
            return false;
        }
        if (index != selected_) {
            selected_ = index;
            loaded_ = false;
            cells_.clear();
        }
        return true;
    }

    // Cells of the chosen sheet, 1-based; blank cells count for the used range as
    // formatted cells do in Excel.
    bool load_cells(SpreadsheetError* error)
    {
        if (selected_ < 0) {
            error->text = QStringLiteral("chưa chọn sheet");
            return false;
        }
        if (loaded_)
            return true;
        const bool date1904 = reader_.date1904();
        const bool ok = reader_.stream_sheet(selected_, [&](const xlsx::CellRef& c) {
            cells_[{c.row + 1, c.col + 1}] = value_of(c, date1904);
            return true;
        });
        // A read that fails half-way must not leave part of a sheet behind; loaded_ is still
        // false, so the next request reads the sheet again.
        if (!ok) {
            cells_.clear();
            error->text = reader_.error();
            return false;
        }
        loaded_ = true;
        return true;
    }

    xlsx::WorkbookReader reader_;
    int selected_ = -1;
    bool loaded_ = false;
    std::map<std::pair<int, int>, SpreadsheetValue> cells_;
};

// LibreOffice prints the results cached in an xlsx file unless told to recalculate on
// loading; an offer's formulas read the cell the program just wrote, so the PDF needs
// fresh results. Macros of the workbook never run while it is printed.
constexpr const char* PDF_PROFILE_SETTINGS = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
</oor:items>
)";

// 0-based row and column of a cell name such as "A1"; false for anything else.
bool parse_cell(const QString& cell, int* row, int* col)
{
    // Dollar signs are accepted and dropped, and letters may be lower case: "$b$12" gives column 1
    // and row 11. Allowing at most seven digits keeps the number well inside an int.
    static const QRegularExpression pattern(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]{1,7})$"));
    const QRegularExpressionMatch m = pattern.match(cell.trimmed());
    if (!m.hasMatch())
        return false;
    *col = excel_col_index(m.captured(1).toUpper());
    *row = m.captured(2).toInt() - 1;
    // Excel's sheet limits, 16384 columns by 1048576 rows. "A0" fails because its row becomes -1,
    // and "A1048577" because its row equals the limit. row and col may already have been written
    // when this gives false.
    return *col >= 0 && *col < 16384 && *row >= 0 && *row < 1048576;
}

class LibreOfficeSession;

// A workbook changed by the program's own package editor; LibreOffice only prints it.
class EditedWorkbook : public SpreadsheetWorkbook {
public:
    // Keeps a plain pointer to the session, which must outlive the workbook if a PDF is to be
    // exported.
    explicit EditedWorkbook(LibreOfficeSession* session) : session_(session) {}

    bool open(const QString& path, SpreadsheetError* error)
    {
        if (editor_.open(path))
            return true;
        return fail(error, QStringLiteral("không mở được file %1: %2").arg(path, editor_.error()));
    }

    bool link_sources(QStringList* links, SpreadsheetError* error) override
    {
        if (!usable(error))
            return false;
        links->clear();
        for (const auto& link : editor_.external_links())
            if (!links->contains(link.target))
                links->append(link.target);
        return true;
    }

    // Breaks all link parts with this target, since link_sources reports such parts as one. With
    // parts 1 and 3 sharing it, breaking 1 renumbers the rest and the second pass finds the other
    // as number 2; a last pass without a match ends the loop. Success needs at least one match.
    bool break_link(const QString& link, SpreadsheetError* error) override
    {
        if (!usable(error))
            return false;
        bool found = false;
        // Numbers move up as links go, so look again after each one.
        for (bool again = true; again;) {
            again = false;
            for (const auto& l : editor_.external_links()) {
                if (l.target != link)
                    continue;
                if (!editor_.break_external_link(l.number))
                    return fail(error, editor_.error());
                found = again = true;
                break;
            }
        }
        return found || fail(error, QStringLiteral("không có liên kết '%1'").arg(link));
    }

    bool names(std::vector<SpreadsheetName>* out, SpreadsheetError* error) override
    {
        if (!usable(error))
            return false;
        out->clear();
        for (const auto& n : editor_.defined_names())
            out->push_back({n.name, n.local_sheet});
        return true;
    }

    // Gives the formula with a leading '=', so a name stored as Sheet1!$A$1 comes back as
    // =Sheet1!$A$1. When the name is not found, find_name has already filled error.
    bool name_refers_to(const SpreadsheetName& name, QString* out, SpreadsheetError* error) override
    {
        const auto found = find_name(name, error);
        if (!found)
            return false;
        *out = QLatin1Char('=') + found->formula;
        return true;
    }

    bool name_refers_to_range(const SpreadsheetName& name, SpreadsheetError* error) override
    {
        const auto found = find_name(name, error);
        if (!found)
            return false;
        return editor_.denotes_range(*found)
               || fail(error, QStringLiteral("tên '%1' không chỉ tới vùng ô nào").arg(name.name));
    }

    bool delete_name(const SpreadsheetName& name, SpreadsheetError* error) override
    {
        if (!usable(error))
            return false;
        return editor_.delete_defined_name(name.name, name.local_sheet) || fail(error, editor_.error());
    }

    bool worksheet_names(QStringList* out, SpreadsheetError* error) override
    {
        if (!usable(error))
            return false;
        out->clear();
        for (const xlsx::SheetInfo& sheet : editor_.sheets())
            if (sheet.is_worksheet)
                out->append(sheet.name);
        return true;
    }

    // Writes the package to a new path and remembers it for save. The path is stored after a
    // successful write, so a failed attempt leaves the earlier target in use.
    bool save_as_macro_enabled(const QString& path, SpreadsheetError* error) override
    {
        if (!usable(error))
            return false;
        if (!editor_.save_as(path))
            return fail(error, QStringLiteral("không lưu được %1: %2").arg(path, editor_.error()));
        saved_path_ = path;
        return true;
    }

    bool set_cell_text(const QString& sheet, const QString& cell, const QString& text,
                       SpreadsheetError* error) override
    {
        int row = 0, col = 0;
        const int index = worksheet(sheet, error);
        if (index < 0)
            return false;
        if (!parse_cell(cell, &row, &col))
            return fail(error, QStringLiteral("ô '%1' không hợp lệ").arg(cell));
        return editor_.set_text(index, row, col, text) || fail(error, editor_.error());
    }

    bool set_sheet_visible(const QString& sheet, bool visible, SpreadsheetError* error) override
    {
        const int index = worksheet(sheet, error);
        if (index < 0)
            return false;
        return editor_.set_sheet_state(index, visible ? xlsx::SheetState::Visible : xlsx::SheetState::Hidden)
               || fail(error, editor_.error());
    }

    bool activate_sheet(const QString& sheet, SpreadsheetError* error) override
    {
        const int index = worksheet(sheet, error);
        if (index < 0)
            return false;
        return editor_.set_active_sheet(index) || fail(error, editor_.error());
    }

    bool save(SpreadsheetError* error) override
    {
        if (!usable(error))
            return false;
        // Saving over the file it was opened from is what the editor never does.
        if (saved_path_.isEmpty())
            return fail(error, QStringLiteral("file chưa được lưu thành file mới (SaveAs)"));
        return editor_.save_as(saved_path_)
               || fail(error, QStringLiteral("không lưu được %1: %2").arg(saved_path_, editor_.error()));
    }

    bool export_active_sheet_pdf(const QString& path, bool* queued, SpreadsheetError* error) override;

    bool close(SpreadsheetError*) override
    {
        editor_.close();
        return true;
    }

private:
    // Fills error and gives false, so a method can end in `work || fail(...)`. Code 0 clears any
    // code left in error from earlier use.
    static bool fail(SpreadsheetError* error, const QString& text)
    {
        error->text = text;
        error->code = 0;
        return false;
    }

    bool usable(SpreadsheetError* error) const
    {
        return editor_.is_open() || fail(error, QStringLiteral("file đã đóng"));
    }

    std::optional<xlsx::PackageEditor::DefinedName> find_name(const SpreadsheetName& name, SpreadsheetError* error)
    {
        if (!usable(error))
            return std::nullopt;
        for (const auto& n : editor_.defined_names())
            if (n.local_sheet == name.local_sheet && n.name.compare(name.name, Qt::CaseInsensitive) == 0)
                return n;
        fail(error, QStringLiteral("không có tên '%1'").arg(name.name));
        return std::nullopt;
    }

    // Worksheets(name): names compare without regard to case, as in Excel.
    int worksheet(const QString& name, SpreadsheetError* error) const
    {
        if (!usable(error))
            return -1;
        const auto& sheets = editor_.sheets();
        // The index counts sheets of all kinds, since the editor's calls take that number: a
        // worksheet that follows one chart sheet gets index 1, though it is the first worksheet.
        for (int i = 0; i < int(sheets.size()); ++i)
            if (sheets[std::size_t(i)].is_worksheet && sheets[std::size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        fail(error, QStringLiteral("không có sheet '%1'").arg(name));
        return -1;
    }

    friend class LibreOfficeSession;
    LibreOfficeSession* session_;
    xlsx::PackageEditor editor_;
    QString saved_path_;
};

// One temporary folder and the work done in it: conversions for repair and the PDF queue. Files
// inside are numbered from count_, so two inputs with the same name from different folders do not
// collide. ready must succeed before the session is used, and after quit the methods that need the
// folder refuse or do nothing.
class LibreOfficeSession : public SpreadsheetSession {
public:
    LibreOfficeSession(const LibreOfficeSpreadsheetApp::Options& options, QString soffice, QString zip)
        : options_(options), soffice_(std::move(soffice)), zip_(std::move(zip)),
          work_(QDir(QDir::tempPath()).filePath(QStringLiteral("varnelle-office-XXXXXX")))
    {
    }
    ~LibreOfficeSession() override { quit(); }

    bool ready(SpreadsheetError* error) const
    {
        if (work_.isValid())
            return true;
        error->text = QStringLiteral("không tạo được thư mục tạm cho LibreOffice: %1").arg(work_.errorString());
        return false;
    }

    // Converts all new paths in one LibreOffice run, which saves a start per file. Entries in
    // prepared_ are keyed by absolute path, and a path already entered is skipped, so a duplicate
    // costs nothing and a failure is remembered rather than tried again. Errors surface later, in
    // open_for_repair.
    void prepare_repair(const QStringList& paths) override
    {
        if (quit_)
            return;
        QDir(work_.path()).mkpath(QStringLiteral("in"));
        QStringList inputs;
        std::vector<QString> keys;
        for (const QString& path : paths) {
            const QString key = QFileInfo(path).absoluteFilePath();
            if (prepared_.count(key))
                continue;
            Prepared& p = prepared_[key];
            if (!QFileInfo(key).isFile()) {
                p.error = QStringLiteral("không tìm thấy file");
                continue;
            }
            // Input and output share a number because LibreOffice names its result after the
            // input: Book.XLSM as the first file becomes in/1.xlsm and comes out as out/1.xlsx. A
            // file without a suffix is passed as xlsx.
            const QString suffix = QFileInfo(key).suffix().toLower();
            const QString input = QDir(work_.path())
                                      .filePath(QStringLiteral("in/%1.%2")
                                                    .arg(++count_)
                                                    .arg(suffix.isEmpty() ? QStringLiteral("xlsx") : suffix));
            // A salvaged copy is preferred; a file that is not a zip, or that zip cannot rebuild,
            // goes to LibreOffice as a plain copy. Either way LibreOffice works on a file in the
            // temporary folder.
            if (!salvage_zip(key, input) && !QFile::copy(key, input)) {
                p.error = QStringLiteral("không sao chép được file để sửa");
                continue;
            }
            p.output = QDir(work_.path()).filePath(QStringLiteral("out/%1.xlsx").arg(count_));
            inputs.append(input);
            keys.push_back(key);
        }
        if (inputs.isEmpty())
            return;
        convert(inputs, keys);
    }

    std::unique_ptr<SpreadsheetBook> open_for_repair(const QString& path, SpreadsheetError* error) override
    {
        if (quit_) {
            error->text = QStringLiteral("LibreOffice đã đóng");
            return nullptr;
        }
        const QString key = QFileInfo(path).absoluteFilePath();
        // A path that was not prepared is converted here on its own, at the price of a separate
        // LibreOffice run. After that an entry exists, with either an error or an output path.
        if (!prepared_.count(key))
            prepare_repair({path});
        const Prepared& p = prepared_[key];
        if (!p.error.isEmpty()) {
            error->text = p.error;
            return nullptr;
        }
        auto book = std::make_unique<ConvertedBook>();
        if (!book->open(p.output, error))
            return nullptr;
        return book;
    }

    std::unique_ptr<SpreadsheetWorkbook> open(const QString& path, SpreadsheetError* error) override
    {
        if (quit_) {
            error->text = QStringLiteral("LibreOffice đã đóng");
            return nullptr;
        }
        auto book = std::make_unique<EditedWorkbook>(this);
        if (!book->open(path, error))
            return nullptr;
        return book;
    }

    // Prints a copy of the workbook as it is now, with only its active sheet showing;
    // the copy waits for finish_pdf_exports.
    bool queue_pdf(xlsx::PackageEditor& editor, const QString& pdf_path, SpreadsheetError* error)
    {
        const QDir in(QDir(work_.path()).filePath(QStringLiteral("pdf-in")));
        if (quit_ || !in.mkpath(QStringLiteral("."))) {
            error->text = QStringLiteral("không tạo được thư mục tạm để xuất PDF");
            return false;
        }
        // With number 7 the first copy is 7-copy.xlsm, the prepared input 7.xlsm, and the PDF that
        // LibreOffice makes pdf-out/7.pdf.
        const QString number = QString::number(++count_);
        const QString copy = in.filePath(number + QStringLiteral("-copy.xlsm"));
        const QString input = in.filePath(number + QStringLiteral(".xlsm"));
        if (!editor.save_as(copy)) {
            error->text = QStringLiteral("không chép được file để xuất PDF: %1").arg(editor.error());
            return false;
        }
        // The copy is opened in a second editor so that hiding sheets and dropping print areas
        // leaves the caller's workbook as it is.
        xlsx::PackageEditor print;
        bool ok = print.open(copy);
        const int active = ok ? print.active_sheet() : -1;
        for (int i = 0; ok && i < int(print.sheets().size()); ++i)
            if (i != active && print.sheets()[std::size_t(i)].state == xlsx::SheetState::Visible)
                ok = print.set_sheet_state(i, xlsx::SheetState::Hidden);
        // LibreOffice prints a hidden sheet that has a print area of its own.
        for (const auto& name : ok ? print.defined_names() : std::vector<xlsx::PackageEditor::DefinedName>{})
            if (name.local_sheet >= 0 && name.local_sheet != active
                && name.name.compare(QLatin1String("_xlnm.Print_Area"), Qt::CaseInsensitive) == 0)
                ok = print.delete_defined_name(name.name, name.local_sheet);
        ok = ok && print.save_as(input);
        const QString why = print.error();
        print.close();
        QFile::remove(copy);
        if (!ok) {
            error->text = QStringLiteral("không chuẩn bị được file để xuất PDF: %1").arg(why);
            return false;
        }
        pdf_queue_.push_back({input, pdf_path});
        return true;
    }

    // Prints the queued copies in one run and gives one result per queued PDF, in queue order. The
    // queue is emptied first, so a second call returns nothing, and a PDF that failed must be
    // exported again to be retried.
    std::vector<PdfExportResult> finish_pdf_exports() override
    {
        std::vector<PdfExportResult> results;
        if (pdf_queue_.empty())
            return results;
        const std::vector<QueuedPdf> queue = std::move(pdf_queue_);
        pdf_queue_.clear();
        const QString out_dir = QDir(work_.path()).filePath(QStringLiteral("pdf-out"));
        QString setup_error;
        // Without this profile formulas could be printed with their old cached results, so the
        // whole queue fails with this one reason.
        if (!write_pdf_profile(&setup_error)) {
            for (const QueuedPdf& q : queue)
                results.push_back({q.target, false, {setup_error, 0}});
            return results;
        }
        QStringList arguments{QStringLiteral("--headless"),
                              QStringLiteral("--norestore"),
                              QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(pdf_profile()).toString(),
                              QStringLiteral("--convert-to"),
                              QStringLiteral("pdf"),
                              QStringLiteral("--outdir"),
                              out_dir};
        for (const QueuedPdf& q : queue)
            arguments << q.input;
        // The time limit grows with the number of files: a base of 60000 ms and 10000 ms per file
        // would give three files 90000 ms.
        const int timeout = options_.convert_base_ms + options_.convert_per_file_ms * int(queue.size());
        const ProcessResult r = run_limited(soffice_, arguments, {}, timeout);
        for (const QueuedPdf& q : queue) {
            PdfExportResult result{q.target, false, {}};
            const QString output = QDir(out_dir).filePath(QFileInfo(q.input).completeBaseName() + QStringLiteral(".pdf"));
            // The file itself decides, not the exit code: a PDF that was made counts even if the
            // run failed for another input. When it is missing, the outcome of the run picks the
            // message.
            if (QFileInfo(output).isFile() && QFileInfo(output).size() > 0) {
                result.written = move_replacing(output, q.target);
                if (!result.written)
                    result.error.text = QStringLiteral("không ghi được file PDF %1").arg(q.target);
            } else if (!r.started) {
                result.error.text = QStringLiteral("không chạy được LibreOffice: %1").arg(r.error);
            } else if (r.timed_out) {
                // Rounds up to whole seconds: 90500 ms is shown as 91.
                result.error.text = QStringLiteral("LibreOffice quá thời gian cho phép (%1 giây)").arg((timeout + 999) / 1000);
            } else {
                result.error.text = QStringLiteral("LibreOffice không xuất được PDF");
            }
            // After a rename the output is already gone, but after a copy across file systems it
            // is still here.
            QFile::remove(output);
            QFile::remove(q.input);
            results.push_back(result);
        }
        return results;
    }

    // Takes effect once, whether called by the owner or the destructor. PDFs still queued are
    // dropped without being made, and the converted books go with the folder, so
    // finish_pdf_exports and open_for_repair have to come first.
    void quit() override
    {
        if (quit_)
            return;
        quit_ = true;
        pdf_queue_.clear();
        work_.remove();
    }

private:
    struct Prepared {
        QString output; // the recovered xlsx, when conversion worked
        QString error;
    };

    // zip -FF rebuilds the directory of a cut or misplaced package from the members'
    // own headers. It asks whether the archive is a single disk and, when it finds
    // none, asks for split parts: "y" answers the first, "q" gives up on the others.
    bool salvage_zip(const QString& path, const QString& out) const
    {
        if (zip_.isEmpty() || !looks_like_zip(path))
            return false;
        const ProcessResult r = run_limited(zip_, {QStringLiteral("-FF"), path, QStringLiteral("--out"), out},
                                            QByteArrayLiteral("y\nq\nq\nq\n"), options_.zip_timeout_ms);
        // A zip without members is just its 22-byte end record. A rebuilt archive of that size
        // saved nothing, so it counts as a failure and the plain copy is used.
        constexpr qint64 EMPTY_ZIP_SIZE = 22;
        if (r.started && !r.timed_out && r.exit_code == 0 && QFileInfo(out).size() > EMPTY_ZIP_SIZE)
            return true;
        // QFile::copy refuses to write over an existing file, so a half-made result has to go
        // before prepare_repair falls back to copying.
        QFile::remove(out);
        return false;
    }

    // keys names the prepared_ entries behind inputs. One run handles all the inputs; afterwards
    // each entry is judged by its own output file, so one bad workbook does not fail the others. A
    // failed entry gets an error and loses its output path.
    void convert(const QStringList& inputs, const std::vector<QString>& keys)
    {
        // A profile apart from the PDF one, so the recalculation and macro settings written there
        // do not apply to repairs.
        const QString profile = QDir(work_.path()).filePath(QStringLiteral("profile"));
        const QString out_dir = QDir(work_.path()).filePath(QStringLiteral("out"));
        QStringList arguments{QStringLiteral("--headless"),
                              QStringLiteral("--norestore"),
                              QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                              QStringLiteral("--convert-to"),
                              QStringLiteral("xlsx"),
                              QStringLiteral("--outdir"),
                              out_dir};
        arguments += inputs;
        const int timeout = options_.convert_base_ms + options_.convert_per_file_ms * int(inputs.size());
        const ProcessResult r = run_limited(soffice_, arguments, {}, timeout);
        for (const QString& key : keys) {
            Prepared& p = prepared_[key];
            const QFileInfo output(p.output);
            if (output.isFile() && output.size() > 0)
                continue;
            if (!r.started)
                p.error = QStringLiteral("không chạy được LibreOffice: %1").arg(r.error);
            else if (r.timed_out)
                p.error = QStringLiteral("LibreOffice quá thời gian cho phép (%1 giây)").arg((timeout + 999) / 1000);
            else
                p.error = QStringLiteral("LibreOffice không mở được file");
            p.output.clear();
        }
    }

    struct QueuedPdf {
        QString input;  // the copy LibreOffice prints
        QString target; // where the caller wants the PDF
    };

    QString pdf_profile() const { return QDir(work_.path()).filePath(QStringLiteral("pdf-profile")); }

    // A profile of this session's own (runs on a shared profile fail now and then),
    // set to recalculate on loading.
    bool write_pdf_profile(QString* error) const
    {
        const QString user = QDir(pdf_profile()).filePath(QStringLiteral("user"));
        QFile settings(QDir(user).filePath(QStringLiteral("registrymodifications.xcu")));
        if (settings.exists())
            return true;
        if (!QDir().mkpath(user) || !settings.open(QIODevice::WriteOnly)
            || settings.write(PDF_PROFILE_SETTINGS) != qint64(qstrlen(PDF_PROFILE_SETTINGS))) {
            *error = QStringLiteral("không chuẩn bị được hồ sơ LibreOffice để xuất PDF");
            return false;
        }
        return true;
    }

    // Moves a finished PDF over the file the caller named (across file systems too).
    static bool move_replacing(const QString& from, const QString& to)
    {
        // QFile::rename and QFile::copy do not replace an existing file, so the old PDF is removed
        // first. If that is refused, for example because a viewer on Windows holds it open, the
        // move fails here.
        if (QFileInfo::exists(to) && !QFile::remove(to))
            return false;
        if (QFile::rename(from, to))
            return true;
        return QFile::copy(from, to);
    }

    LibreOfficeSpreadsheetApp::Options options_;
    QString soffice_;
    QString zip_;
    QTemporaryDir work_;
    std::vector<QueuedPdf> pdf_queue_;
    std::map<QString, Prepared> prepared_;
    // Shared by repairs and PDF copies and raised before use, so the first number is 1.
    int count_ = 0;
    bool quit_ = false;
};

// Success means that a copy waits in the session's queue, not that a PDF exists; that is known
// after finish_pdf_exports. The workbook need not be saved first, since the copy is made from the
// editor's present state.
bool EditedWorkbook::export_active_sheet_pdf(const QString& path, bool* queued, SpreadsheetError* error)
{
    *queued = false;
    if (!usable(error))
        return false;
    if (!session_->queue_pdf(editor_, path, error))
        return false;
    *queued = true;
    return true;
}

} // namespace

LibreOfficeSpreadsheetApp::LibreOfficeSpreadsheetApp(Options options) : options_(std::move(options)) {}

// Finds the programs and makes a session; LibreOffice itself runs later, when a repair or an
// export needs it. Gives null, with error filled, when soffice is missing or the temporary folder
// cannot be made. The session copies the options, so it does not depend on this object afterwards.
std::unique_ptr<SpreadsheetSession> LibreOfficeSpreadsheetApp::start(SpreadsheetError* error)
{
    const QString soffice = find_program(options_.soffice, {QStringLiteral("soffice"), QStringLiteral("libreoffice")});
    if (soffice.isEmpty()) {
        error->text = QStringLiteral("không tìm thấy LibreOffice (soffice) trên máy");
        return nullptr;
    }
    // Without zip, packages with a damaged directory cannot be salvaged, but the rest
    // still can.
    const QString zip = find_program(options_.zip, {QStringLiteral("zip")});
    auto session = std::make_unique<LibreOfficeSession>(options_, soffice, zip);
    if (!session->ready(error))
        return nullptr;
    return session;
}

QString LibreOfficeSpreadsheetApp::name() const { return QStringLiteral("LibreOffice"); }

QString LibreOfficeSpreadsheetApp::start_failure_text(const QString& reason) const
{
    return QStringLiteral("Không mở được LibreOffice: %1\nHãy chắc máy đã cài LibreOffice Calc.").arg(reason);
}

// Here the program's own editor writes the copies, so no security software singles it
// out: the folder itself refused.
QString LibreOfficeSpreadsheetApp::download_refused_text() const
{
    return QStringLiteral("không ghi thẳng được vào Downloads");
}

// Gives the caller ownership of a LibreOffice backend with default options. Nothing is searched
// for until start, so a machine without LibreOffice gets an object too and learns of the lack
// there.
std::unique_ptr<SpreadsheetApp> make_platform_spreadsheet_app()
{
    return std::make_unique<LibreOfficeSpreadsheetApp>();
}
