/*
 * Wraps the real spreadsheet backend in three layers, application, session and workbook, so
 * planned faults strike between the caller and the real call. start() hands out a FaultySession,
 * whose open() hands out a FaultyWorkbook; both keep a reference to the application, which must
 * outlive them. The plans, the gates and the call record live in that one application object, so a
 * refusal count runs across all its workbooks. A refused call never reaches the real backend.
 */
#include "support/faulty_spreadsheet_app.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

namespace {

class FaultyWorkbook : public SpreadsheetWorkbook {
public:
    FaultyWorkbook(FaultySpreadsheetApp& app, std::unique_ptr<SpreadsheetWorkbook> real)
        : app_(app), real_(std::move(real))
    {
    }

    bool link_sources(QStringList* links, SpreadsheetError* error) override { return real_->link_sources(links, error); }
    bool break_link(const QString& link, SpreadsheetError* error) override { return real_->break_link(link, error); }
    bool names(std::vector<SpreadsheetName>* out, SpreadsheetError* error) override { return real_->names(out, error); }
    bool name_refers_to(const SpreadsheetName& name, QString* out, SpreadsheetError* error) override
    {
        return real_->name_refers_to(name, out, error);
    }
    bool name_refers_to_range(const SpreadsheetName& name, SpreadsheetError* error) override
    {
        return real_->name_refers_to_range(name, error);
    }
    bool delete_name(const SpreadsheetName& name, SpreadsheetError* error) override
    {
        return real_->delete_name(name, error);
    }
    bool worksheet_names(QStringList* out, SpreadsheetError* error) override
    {
        return real_->worksheet_names(out, error);
    }
    bool save_as_macro_enabled(const QString& path, SpreadsheetError* error) override
    {
        // Busy refusals are tested first, so a planned one is used up even when the path lies in
        // the refused folder.
        if (app_.refused(QStringLiteral("save_as"), error) || app_.save_as_refused(path, error))
            return false;
        return real_->save_as_macro_enabled(path, error);
    }
    bool set_cell_text(const QString& sheet, const QString& cell, const QString& text, SpreadsheetError* error) override
    {
        // refused() must stay on the left of &&: it records the call and may use up a planned
        // refusal, and its true result keeps the real workbook untouched.
        return !app_.refused(QStringLiteral("set_cell_text"), error) && real_->set_cell_text(sheet, cell, text, error);
    }
    bool set_sheet_visible(const QString& sheet, bool visible, SpreadsheetError* error) override
    {
        return !app_.refused(QStringLiteral("set_sheet_visible"), error)
               && real_->set_sheet_visible(sheet, visible, error);
    }
    bool activate_sheet(const QString& sheet, SpreadsheetError* error) override
    {
        return !app_.refused(QStringLiteral("activate_sheet"), error) && real_->activate_sheet(sheet, error);
    }
    bool save(SpreadsheetError* error) override
    {
        return !app_.refused(QStringLiteral("save"), error) && real_->save(error);
    }
    bool export_active_sheet_pdf(const QString& path, bool* queued, SpreadsheetError* error) override
    {
        *queued = false;
        // The flag is cleared beforehand because a refused export skips the real call, and the
        // caller would otherwise read whatever the variable held.
        return !app_.refused(QStringLiteral("export_pdf"), error) && real_->export_active_sheet_pdf(path, queued, error);
    }
    bool close(SpreadsheetError* error) override
    {
        return !app_.refused(QStringLiteral("close"), error) && real_->close(error);
    }

private:
    FaultySpreadsheetApp& app_;
    std::unique_ptr<SpreadsheetWorkbook> real_;
};

class FaultySession : public SpreadsheetSession {
public:
    FaultySession(FaultySpreadsheetApp& app, std::unique_ptr<SpreadsheetSession> real) : app_(app), real_(std::move(real))
    {
    }
    // Covers a session dropped without quit(). The wrapped session still exists here, since
    // members are destroyed after the destructor body.
    ~FaultySession() override { quit(); }

    void prepare_repair(const QStringList& paths) override { real_->prepare_repair(paths); }
    std::unique_ptr<SpreadsheetBook> open_for_repair(const QString& path, SpreadsheetError* error) override
    {
        // Blocks the calling thread until the test releases a permit. Repairs are neither recorded
        // nor refused through refused().
        app_.wait_for_repair_permit();
        return real_->open_for_repair(path, error);
    }
    std::unique_ptr<SpreadsheetWorkbook> open(const QString& path, SpreadsheetError* error) override
    {
        // The wait precedes the recording, so an open held at the gate does not yet show in
        // `calls`.
        app_.wait_at_gate();
        if (app_.refused(QStringLiteral("open"), error))
            return nullptr;
        std::unique_ptr<SpreadsheetWorkbook> book = real_->open(path, error);
        return book ? std::make_unique<FaultyWorkbook>(app_, std::move(book)) : nullptr;
    }
    std::vector<PdfExportResult> finish_pdf_exports() override { return real_->finish_pdf_exports(); }
    void quit() override
    {
        // An explicit quit() followed by the destructor counts as one quit and reaches the real
        // session once.
        if (quit_)
            return;
        quit_ = true;
        ++app_.quits;
        app_.quit_thread = QThread::currentThreadId();
        real_->quit();
    }

private:
    FaultySpreadsheetApp& app_;
    std::unique_ptr<SpreadsheetSession> real_;
    bool quit_ = false;
};

} // namespace

FaultySpreadsheetApp::FaultySpreadsheetApp(std::unique_ptr<SpreadsheetApp> real) : real_(std::move(real)) {}

FaultySpreadsheetApp::~FaultySpreadsheetApp()
{
    // A plan counts as unused while refusals are left, even if its pass-through calls never ran
    // out. With reject("save", 2, 1) and two saves, the first passes, the second is refused, and
    // one refusal remains, which fails the test.
    for (const auto& [operation, plan] : rejections_)
        if (plan.times > 0)
            QTest::qFail(qPrintable(QStringLiteral("%1 planned refusals of '%2' were never used").arg(plan.times).arg(operation)),
                         __FILE__, __LINE__);
}

void FaultySpreadsheetApp::refuse_save_as_in(const QString& folder, const QString& text)
{
    // Stored as an absolute path because save_as_refused() compares the two folders as plain text.
    refused_folder_ = QFileInfo(folder).absoluteFilePath();
    refused_text_ = text;
}

std::unique_ptr<SpreadsheetSession> FaultySpreadsheetApp::start(SpreadsheetError* error)
{
    // Counted before the refusal check, so failed starts are included. The refusal text goes
    // straight through `error`, which must not be null.
    ++starts;
    start_thread = QThread::currentThreadId();
    if (!start_error_.isEmpty()) {
        error->text = start_error_;
        return nullptr;
    }
    std::unique_ptr<SpreadsheetSession> session = real_->start(error);
    return session ? std::make_unique<FaultySession>(*this, std::move(session)) : nullptr;
}

bool FaultySpreadsheetApp::refused(const QString& operation, SpreadsheetError* error)
{
    // Recorded before the decision, so `calls` holds refused attempts as well.
    calls << operation;
    const auto it = rejections_.find(operation);
    if (it == rejections_.end() || it->second.times <= 0)
        return false;
    // Pass-through calls are used up before refusals. For reject("save", 2, 1), call 1 lowers
    // `after` to 0 and passes, calls 2 and 3 are refused, and call 4 passes.
    if (it->second.after > 0) {
        --it->second.after;
        return false;
    }
    --it->second.times;
    error->text = QStringLiteral("Call was rejected by callee.");
    error->code = SPREADSHEET_CALL_REJECTED;
    return true;
}

void FaultySpreadsheetApp::wait_at_gate()
{
    if (open_gate_)
        open_gate_->acquire();
}

bool FaultySpreadsheetApp::save_as_refused(const QString& path, SpreadsheetError* error) const
{
    // Matches the direct parent folder: with /a/b refused, /a/b/x.xlsm fails while /a/b/c/x.xlsm
    // goes on to the real backend.
    if (refused_folder_.isEmpty() || QFileInfo(path).absolutePath() != refused_folder_)
        return false;
    error->text = refused_text_;
    // Code 0 tells this refusal apart from a busy one, which carries SPREADSHEET_CALL_REJECTED.
    error->code = 0;
    return true;
}
