/*
 * Adapts the excel classes to the program's spreadsheet interfaces. ExcelSpreadsheetApp::start
 * creates the Application, and the ExcelSession around it opens files, as an ExcelBook for reading
 * or an ExcelWorkbook for changing. Texts and paths turn from QString into std::wstring on the way
 * in; values and errors turn into the program's types on the way out. The session and its files
 * share the Application, but the session's quit() ends Excel for all of them, so files have to be
 * closed before the session goes.
 */
#include "platform/windows/excel_spreadsheet_app.h"

#include "platform/windows/excel_com.h"

#include <QDate>
#include <QDir>
#include <QTime>

namespace {

// Turns Qt's separators into the ones Excel expects: C:/a/b.xlsm becomes C:\a\b.xlsm.
std::wstring native_path(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

QString qt_text(const std::wstring& text) { return QString::fromStdWString(text); }

// Returns false in every case, so a method can end in `call || failed(error, e)`: the error is
// copied only when the call failed, and the whole expression is then false. A null error is
// allowed.
bool failed(SpreadsheetError* error, const com::Error& e)
{
    if (error)
        *error = {qt_text(e.text), e.code};
    return false;
}

QStringList qt_list(const std::vector<std::wstring>& texts)
{
    QStringList out;
    for (const std::wstring& t : texts)
        out << qt_text(t);
    return out;
}

// text serves both Text and Error, and number both Number and Boolean, so a reader has to look at
// kind first. An Empty cell leaves the value as constructed.
SpreadsheetValue value_of(const excel::CellValue& cell)
{
    SpreadsheetValue v;
    switch (cell.kind) {
    case excel::CellValue::Kind::Empty: break;
    case excel::CellValue::Kind::Text:
        v.kind = SpreadsheetValue::Kind::Text;
        v.text = qt_text(cell.text);
        break;
    case excel::CellValue::Kind::Number:
        v.kind = SpreadsheetValue::Kind::Number;
        v.number = cell.number;
        break;
    case excel::CellValue::Kind::Boolean:
        v.kind = SpreadsheetValue::Kind::Boolean;
        v.number = cell.number;
        break;
    case excel::CellValue::Kind::Error:
        v.kind = SpreadsheetValue::Kind::Error;
        v.text = qt_text(cell.text);
        break;
    case excel::CellValue::Kind::DateTime: {
        const excel::DateTime& d = cell.date_time;
        v.kind = SpreadsheetValue::Kind::DateTime;
        // The cell's time has no zone. UTC carries it unchanged, while local time could meet an
        // hour that a daylight saving change skips.
        v.date_time = QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second), Qt::UTC);
        break;
    }
    }
    return v;
}

// A workbook opened in repair mode, read through the sheet chosen last.
class ExcelBook : public SpreadsheetBook {
public:
    ExcelBook(std::shared_ptr<excel::Application> excel, std::unique_ptr<excel::Workbook> book)
        : excel_(std::move(excel)), book_(std::move(book))
    {
    }
    ~ExcelBook() override { close(); }

    // There is no error parameter, so a failed read shows only as an empty list.
    QStringList sheet_names() const override
    {
        std::vector<std::wstring> names;
        com::Error ignored;
        return book_->sheet_names(&names, &ignored) ? qt_list(names) : QStringList();
    }
    bool select_sheet(const QString& name, SpreadsheetError* error) override
    {
        com::Error e;
        // e is passed by reference, so chosen sees what sheet_named wrote into it, whichever
        // argument is evaluated first.
        return chosen(book_->sheet_named(name.toStdWString(), &e), e, error);
    }
    bool select_active_sheet(SpreadsheetError* error) override
    {
        com::Error e;
        return chosen(book_->active_sheet(&e), e, error);
    }
    bool select_sheet_at(int position, SpreadsheetError* error) override
    {
        com::Error e;
        return chosen(book_->sheet_at(position, &e), e, error);
    }

    bool used_range(UsedRange* out, SpreadsheetError* error) override
    {
        excel::UsedRange used;
        // Holds the message for the case that no sheet is chosen: the test on sheet_ then skips
        // the call and e goes out as it stands here.
        com::Error e{0, L"Chưa chọn sheet."};
        if (!sheet_ || !sheet_->used_range(&used, &e))
            return failed(error, e);
        *out = {int(used.row), int(used.column), int(used.rows), int(used.columns)};
        return true;
    }
    bool read_range(int first_row, int first_col, int last_row, int last_col, SpreadsheetRows* out,
                    SpreadsheetError* error) override
    {
        excel::CellRows rows;
        com::Error e{0, L"Chưa chọn sheet."};
        if (!sheet_ || !sheet_->read_range(first_row, first_col, last_row, last_col, &rows, &e))
            return failed(error, e);
        // The caller's rows are touched only after Excel has delivered, so a failed read leaves
        // them as they were.
        out->clear();
        out->reserve(rows.size());
        for (const std::vector<excel::CellValue>& row : rows) {
            std::vector<SpreadsheetValue> values;
            values.reserve(row.size());
            for (const excel::CellValue& cell : row)
                values.push_back(value_of(cell));
            out->push_back(std::move(values));
        }
        return true;
    }

    // Lets go of the sheet before its workbook is closed. Reads after this fail with the message
    // about no chosen sheet, until another is selected. The destructor calls this again, which is
    // harmless once the workbook has closed.
    void close() override
    {
        sheet_.reset();
        com::Error ignored;
        book_->close(&ignored);
    }

private:
    // Replaces sheet_ only on success: after a failed choice, reads still go to the sheet chosen
    // before.
    bool chosen(std::unique_ptr<excel::Sheet> sheet, const com::Error& e, SpreadsheetError* error)
    {
        if (!sheet)
            return failed(error, e);
        sheet_ = std::move(sheet);
        return true;
    }

    // Must stay the first member: members are destroyed in reverse order, so the sheet and the
    // workbook go before this share in the Application.
    std::shared_ptr<excel::Application> excel_; // outlives the workbook's references
    std::unique_ptr<excel::Workbook> book_;
    std::unique_ptr<excel::Sheet> sheet_;
};

// A workbook opened to be changed and saved under another name.
class ExcelWorkbook : public SpreadsheetWorkbook {
public:
    ExcelWorkbook(std::shared_ptr<excel::Application> excel, std::unique_ptr<excel::Workbook> book)
        : excel_(std::move(excel)), book_(std::move(book))
    {
    }
    ~ExcelWorkbook() override
    {
        SpreadsheetError ignored;
        close(&ignored);
    }

    bool link_sources(QStringList* links, SpreadsheetError* error) override
    {
        std::vector<std::wstring> found;
        if (!book_->link_sources(&found, &e_))
            return failed(error, e_);
        *links = qt_list(found);
        return true;
    }
    bool break_link(const QString& link, SpreadsheetError* error) override
    {
        return book_->break_link(link.toStdWString(), &e_) || failed(error, e_);
    }

    // Excel names a sheet's own name with its sheet ("Sheet1!Print_Area"), so the name
    // text alone tells the names of this snapshot apart.
    bool names(std::vector<SpreadsheetName>* out, SpreadsheetError* error) override
    {
        // This empties names_ before it asks Excel, so the former snapshot is gone even when the
        // call fails.
        if (!book_->names(&names_, &e_))
            return failed(error, e_);
        out->clear();
        // The second field is the same -1 for each name, and find does not read it.
        for (const excel::Name& n : names_)
            out->push_back({qt_text(n.name), -1});
        return true;
    }
    bool name_refers_to(const SpreadsheetName& name, QString* out, SpreadsheetError* error) override
    {
        const excel::Name* n = find(name, error);
        std::wstring text;
        // When n is null, find has already filled error. Going through failed again would replace
        // that message with whatever e_ held from an earlier call.
        if (!n || !n->refers_to(&text, &e_))
            return n ? failed(error, e_) : false;
        *out = qt_text(text);
        return true;
    }
    bool name_refers_to_range(const SpreadsheetName& name, SpreadsheetError* error) override
    {
        const excel::Name* n = find(name, error);
        return n && (n->refers_to_range(&e_) || failed(error, e_));
    }
    // The entry stays in names_ after its name is deleted in Excel; only another names() call
    // brings the snapshot up to date.
    bool delete_name(const SpreadsheetName& name, SpreadsheetError* error) override
    {
        const excel::Name* n = find(name, error);
        return n && (n->delete_name(&e_) || failed(error, e_));
    }

    bool worksheet_names(QStringList* out, SpreadsheetError* error) override
    {
        std::vector<std::wstring> names;
        if (!book_->worksheet_names(&names, &e_))
            return failed(error, e_);
        *out = qt_list(names);
        return true;
    }
    bool save_as_macro_enabled(const QString& path, SpreadsheetError* error) override
    {
        return book_->save_as_macro_enabled(native_path(path), &e_) || failed(error, e_);
    }
    bool set_cell_text(const QString& sheet, const QString& cell, const QString& text, SpreadsheetError* error) override
    {
        return book_->set_cell_text(sheet.toStdWString(), cell.toStdWString(), text.toStdWString(), &e_)
               || failed(error, e_);
    }
    bool set_sheet_visible(const QString& sheet, bool visible, SpreadsheetError* error) override
    {
        return book_->set_sheet_visible(sheet.toStdWString(), visible, &e_) || failed(error, e_);
    }
    bool activate_sheet(const QString& sheet, SpreadsheetError* error) override
    {
        return book_->activate_sheet(sheet.toStdWString(), &e_) || failed(error, e_);
    }
    bool save(SpreadsheetError* error) override { return book_->save(&e_) || failed(error, e_); }
    // Excel writes the PDF at once.
    bool export_active_sheet_pdf(const QString& path, bool* queued, SpreadsheetError* error) override
    {
        // Set before the export, so that it is false after a failed export too.
        if (queued)
            *queued = false;
        return book_->export_active_sheet_pdf(native_path(path), &e_) || failed(error, e_);
    }
    // The names hold references into the workbook and are released before it closes. They are gone
    // even when Excel refuses the close, so names() has to run again before a name can be looked
    // up.
    bool close(SpreadsheetError* error) override
    {
        names_.clear();
        return book_->close(&e_) || failed(error, e_);
    }

private:
    // Looks in the last snapshot only, so names() must have been called before. The match is
    // exact, case included. The pointer leads into names_ and is valid until the next names() or
    // close(). On null, error is already filled.
    const excel::Name* find(const SpreadsheetName& name, SpreadsheetError* error) const
    {
        const std::wstring wanted = name.name.toStdWString();
        for (const excel::Name& n : names_)
            if (n.name == wanted)
                return &n;
        failed(error, com::Error{0, L"Không có tên '" + wanted + L"' trong workbook."});
        return nullptr;
    }

    // First for the same reason as in ExcelBook: book_ and names_ are destroyed before it.
    std::shared_ptr<excel::Application> excel_; // outlives the workbook's references
    std::unique_ptr<excel::Workbook> book_;
    std::vector<excel::Name> names_; // the snapshot of the last names() call
    // Reused by each call and not reset in between, so it means something only right after a call
    // that failed.
    com::Error e_;
};

// Opens files on one Excel process. Each file gets its own share in the Application, which keeps
// the object alive but not the process: quit() ends that, whoever still holds a share.
class ExcelSession : public SpreadsheetSession {
public:
    explicit ExcelSession(std::shared_ptr<excel::Application> excel) : excel_(std::move(excel)) {}
    ~ExcelSession() override { quit(); }

    // Excel repairs each file as it opens it; nothing to prepare.
    void prepare_repair(const QStringList&) override {}

    std::unique_ptr<SpreadsheetBook> open_for_repair(const QString& path, SpreadsheetError* error) override
    {
        com::Error e;
        std::unique_ptr<excel::Workbook> book = excel_->open_for_repair(native_path(path), &e);
        if (!book) {
            failed(error, e);
            return nullptr;
        }
        return std::make_unique<ExcelBook>(excel_, std::move(book));
    }
    std::unique_ptr<SpreadsheetWorkbook> open(const QString& path, SpreadsheetError* error) override
    {
        com::Error e;
        std::unique_ptr<excel::Workbook> book = excel_->open(native_path(path), &e);
        if (!book) {
            failed(error, e);
            return nullptr;
        }
        return std::make_unique<ExcelWorkbook>(excel_, std::move(book));
    }
    // Nothing is ever queued: Excel writes each PDF when asked.
    std::vector<PdfExportResult> finish_pdf_exports() override { return {}; }
    // May be called ahead of the destructor, whose own call then finds nothing left to quit.
    void quit() override { excel_->quit(); }

private:
    std::shared_ptr<excel::Application> excel_;
};

// Holds no state: each start() makes a session with a new Excel process.
class ExcelSpreadsheetApp : public SpreadsheetApp {
public:
    std::unique_ptr<SpreadsheetSession> start(SpreadsheetError* error) override
    {
        com::Error e;
        std::unique_ptr<excel::Application> excel = excel::Application::start(&e);
        if (!excel) {
            failed(error, e);
            return nullptr;
        }
        // Sole ownership turns into shared ownership here, because the files opened later take
        // their shares from the session.
        return std::make_unique<ExcelSession>(std::shared_ptr<excel::Application>(std::move(excel)));
    }
    QString name() const override { return QStringLiteral("Excel"); }
    // reason takes the place of %1, in front of the hint to check that Excel is installed.
    QString start_failure_text(const QString& reason) const override
    {
        return QStringLiteral("Không mở được Microsoft Excel: %1\nHãy chắc máy đã cài Excel.").arg(reason);
    }
    // Controlled folder access or a company policy may forbid Excel, and only it, to
    // write there.
    QString download_refused_text() const override
    {
        return QStringLiteral("Excel bị chặn ghi thẳng vào Downloads (nhiều khả năng do Windows Defender/antivirus)");
    }
};

} // namespace

// The only way in from outside: the classes above sit in an unnamed namespace and are used through
// their interfaces.
std::unique_ptr<SpreadsheetApp> make_excel_spreadsheet_app() { return std::make_unique<ExcelSpreadsheetApp>(); }
