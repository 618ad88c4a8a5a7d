/*
 * Turns candidate rows into offer workbooks and PDFs made from a shared template. plan_offer
 * checks the settings and freezes the names into a job; start_offer_run hands the plans to a long
 * run, whose work opens a spreadsheet session per plan and calls make_offers. That makes one
 * workbook per name through make_offer, then settle_pdfs matches queued PDFs to their candidates.
 * Work and report share a list of outcomes, one per plan reached, which the end step tells in
 * boxes for a button or on the console for an automatic run.
 */
#include "offer/offer_common.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "core/console.h"
#include "core/download_folders.h"
#include "core/file_names.h"
#include "offer/offer_config.h"
#include "platform/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

namespace offer_common {

namespace {

const QString AUTO_PREFIX = QStringLiteral("[offer tự động] ");
const QString OPEN_DOWNLOADS = QStringLiteral("Mở thư mục Downloads");

// What one candidate's offer came to.
struct Outcome {
    QString name;
    QString made;            // the .xlsm counted as made; "" when none was
    QString pdf_path;        // where the PDF was asked for
    bool pdf_queued = false; // the application writes it when the run finishes
    bool pdf_written = false;
    QString pdf_error;
    QString moved_base; // set when the copy came over from the temporary folder
    QStringList errors; // "{name}: {reason}", after the PDF error
};

void sleep_ms(int ms) { QThread::msleep(ms); }

// The offer's file name from the candidate's name cell.
QString candidate_stem(const QString& name) { return file_names::safe_stem(name, QStringLiteral("Ung_vien")); }

// Moves a file with an ordinary move; a copy and delete where a rename cannot cross
// file systems.
bool move_file(const QString& from, const QString& to)
{
    // Neither the rename nor the copy overwrites an existing file, so the target must be free; the
    // callers get it from unique_path.
    if (QFile::rename(from, to))
        return true;
    if (!QFile::copy(from, to))
        return false;
    // The result of the deletion is not looked at: once the copy exists, the move counts as done.
    QFile::remove(from);
    return true;
}

QString with_pdf_extension(const QString& path)
{
    const QFileInfo info(path);
    // completeBaseName() cuts just the last suffix, so dots within a name survive: "B.An.xlsm"
    // becomes "B.An.pdf".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".pdf"));
}

// Makes one candidate's offer. The template is opened and at once saved under a new name, and the
// name, sheet visibility and PDF are done on that copy, so the template file keeps its content.
// Failures come back in the Outcome, which lets the run go on with the next candidate.
Outcome make_offer(SpreadsheetSession& session, const OfferJob& run, const QString& name)
{
    Outcome out;
    out.name = name;
    SpreadsheetError error;
    // Takes the errors of clean-up calls, so that they do not overwrite the reason held in error.
    SpreadsheetError ignored;
    std::unique_ptr<SpreadsheetWorkbook> book;
    QString saved;
    // Runs one call with retries while the application is busy, leaving the last failure in error.
    const auto R = [&](const std::function<bool(SpreadsheetError*)>& call) {
        return _com_retry(call, &error, run.wait);
    };
    // A failure of any step: the workbook is closed and the copy deleted.
    const auto failed = [&](const QString& reason) {
        // Clearing made is what marks the candidate as failed: settle_pdfs and make_offers both go
        // by it. The flags are cleared too, since a PDF of a deleted copy no longer counts.
        out.errors << QStringLiteral("%1: %2").arg(name, reason);
        out.made.clear();
        out.pdf_queued = out.pdf_written = false;
        // Still null when opening the template was the step that failed.
        if (book)
            book->close(&ignored);
        // Empty until the copy has been saved, so an earlier failure deletes nothing. The workbook
        // is closed first because an open file may be locked against deletion.
        if (!saved.isEmpty())
            QFile::remove(saved);
        return out;
    };
    const auto close_book = [&] { return R([&](SpreadsheetError* e) { return book->close(e); }); };

    if (!R([&](SpreadsheetError* e) { return (book = session.open(run.template_path, e)) != nullptr; }))
        return failed(error.text);
    // Done before the copy is saved, so that the copy is written without the links and names that
    // could be removed.
    _strip_external_links(*book);
    _strip_broken_defined_names(*book);

    QStringList sheets;
    if (!book->worksheet_names(&sheets, &error))
        return failed(error.text);
    // Both sheets are looked for before anything is written; the comparison is case-sensitive, so
    // "Offer" does not satisfy "offer".
    for (const QString& needed : {QString::fromLatin1(DS_SHEET), run.sheet}) {
        if (sheets.contains(needed, Qt::CaseSensitive))
            continue;
        out.errors << QStringLiteral("%1: file mẫu thiếu sheet '%2'").arg(name, needed);
        // No copy exists yet, so closing is enough. If the retried close gives up, one last plain
        // close is tried and its result ignored.
        if (!close_book())
            book->close(&ignored);
        return out;
    }

    const std::optional<SavedCopy> copy =
        _saveas_with_fallback(*book, name, run.downloads, run.temp, run.wait, &error);
    if (!copy)
        return failed(error.text);
    // From here on failed() has a file to delete.
    saved = copy->path;

    if (!R([&](SpreadsheetError* e) { return book->set_cell_text(QString::fromLatin1(DS_SHEET), QString::fromLatin1(DS_CELL), name, e); }))
        return failed(error.text);
    // The wanted sheet is shown and activated before the others are hidden, because a workbook
    // must keep at least one visible sheet. Activating it also decides what the PDF shows, as the
    // export takes the active sheet.
    if (!R([&](SpreadsheetError* e) { return book->set_sheet_visible(run.sheet, true, e); })
        || !R([&](SpreadsheetError* e) { return book->activate_sheet(run.sheet, e); }))
        return failed(error.text);
    // The whole loop is one retried call: if the application is busy at the third sheet, the next
    // attempt starts again from the first. Hiding a sheet twice leaves it hidden, so repeating
    // does no harm.
    const bool hidden = R([&](SpreadsheetError* e) {
        for (const QString& sheet : sheets)
            if (sheet != run.sheet && !book->set_sheet_visible(sheet, false, e))
                return false;
        return true;
    });
    if (!hidden)
        return failed(error.text);
    if (!R([&](SpreadsheetError* e) { return book->save(e); }))
        return failed(error.text);

    out.pdf_path = with_pdf_extension(saved);
    bool queued = false;
    // A failed export does not fail the offer: the workbook stays and settle_pdfs adds the reason
    // to the errors. On success the PDF is either written already or queued until
    // finish_pdf_exports().
    if (R([&](SpreadsheetError* e) { return book->export_active_sheet_pdf(out.pdf_path, &queued, e); })) {
        out.pdf_queued = queued;
        out.pdf_written = !queued;
    } else {
        out.pdf_error = error.text;
    }

    // The workbook must be closed and released before the move below, since the application may
    // hold the file locked while it is open.
    if (!close_book())
        return failed(error.text);
    book.reset();
    if (!copy->in_temp_folder) {
        out.made = saved;
        return out;
    }
    // The copy went to the temporary folder because the application could not save to Downloads;
    // this program now tries the move itself. The name is chosen afresh, as the free name in
    // Downloads can differ from the one in the temporary folder.
    const QString target = file_names::unique_path(run.downloads, candidate_stem(name), QStringLiteral(".xlsm"));
    if (move_file(saved, target)) {
        out.made = target;
        // Lets settle_pdfs give the PDF the same base name once it has been written.
        out.moved_base = QFileInfo(target).completeBaseName();
    } else {
        // The offer exists, so it counts as made although it stayed in the temporary folder; the
        // error tells the user where. Such an outcome has both a made file and an error.
        out.made = saved;
        out.errors << QStringLiteral("%1: %2 và cũng không tự chuyển được sang Downloads — file đang lưu tạm ở: %3")
                          .arg(name, run.download_refused, saved);
    }
    return out;
}

// After the application wrote the queued PDFs: each candidate's PDF result, and the
// PDFs of copies that came over from the temporary folder moved beside them.
void settle_pdfs(std::vector<Outcome>& outcomes, const std::vector<PdfExportResult>& results, const QString& downloads)
{
    // The map points into results, so it must not outlive that vector. PDFs are matched by path,
    // the one thing an outcome and a result have in common.
    std::map<QString, const PdfExportResult*> by_path;
    for (const PdfExportResult& r : results)
        by_path[r.path] = &r;
    for (Outcome& out : outcomes) {
        // A failed candidate has its reason already and its copy is deleted, so a PDF result for
        // it is passed over.
        if (out.made.isEmpty())
            continue;
        if (out.pdf_queued) {
            const auto it = by_path.find(out.pdf_path);
            // A queued PDF ends in one of three ways: written, refused with the application's
            // reason, or missing from the results, which gets a text of its own.
            if (it != by_path.end() && it->second->written)
                out.pdf_written = true;
            else
                out.pdf_error = it != by_path.end() ? it->second->error.text
                                                    : QStringLiteral("không nhận được kết quả xuất PDF");
        }
        // With an empty moved_base the workbook stayed where it was saved and the PDF already lies
        // beside it.
        if (out.pdf_written && !out.moved_base.isEmpty())
            move_file(out.pdf_path, file_names::unique_path(downloads, out.moved_base, QStringLiteral(".pdf")));
        if (!out.pdf_error.isEmpty())
            out.errors.prepend(
                QStringLiteral("%1: đã tạo offer nhưng không xuất được PDF (%2)").arg(out.name, out.pdf_error));
    }
}

// Why rows were left out: their name cell is empty, and a file needs a name.
QString skipped_text(qsizetype count, const QString& name_column, bool automatic)
{
    // The last two values go in with one arg() call, so a column name that contains "%1" is not
    // filled in again. An automatic run has no ticked rows, hence the shorter wording.
    return QStringLiteral("Bỏ qua %1 dòng%2 vì cột '%3' trống (chưa có tên ứng viên).")
        .arg(count)
        .arg(automatic ? QString() : QStringLiteral(" đã tick"), name_column);
}

QString with_line(const QString& text, const QString& line)
{
    if (text.isEmpty() || line.isEmpty())
        return text + line;
    return text + QLatin1Char('\n') + line;
}

// A box with "Mở thư mục Downloads" and OK; the first opens the folder.
void offer_open_downloads(HostWindow& host, const QString& title, const QString& text, const QString& downloads)
{
    // choose() gives the position of the pressed button in the list, so 0 is the folder button;
    // any other answer just closes the box.
    const int pressed = host.prompts().choose(host.widget(), title, text, {OPEN_DOWNLOADS, QStringLiteral("OK")},
                                              Prompts::Tone::Information);
    if (pressed == 0)
        host.shell().open_path(downloads);
}

// What one button's part of a run came to.
struct ButtonOutcome {
    QString start_error; // why the application did not start, when it did not
    OfferRunResult result;
};

QString count_text(qsizetype made) { return QStringLiteral("Đã tạo %1 file offer trong Downloads.").arg(made); }

// The clock's and the test run's report: console lines for each button the run reached,
// then how far it got when it was stopped.
void tell_automatic_run(HostWindow& host, const std::vector<OfferPlan>& plans, const std::vector<ButtonOutcome>& outcomes,
                        const QString& stopped, const QString& failure)
{
    // outcomes[i] belongs to plans[i] because the work adds one outcome per plan in order. A run
    // stopped during the second of three plans leaves two outcomes, so the loop goes by outcomes
    // and not by plans.
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const ButtonOutcome& out = outcomes[i];
        if (!out.start_error.isEmpty()) {
            console_line(AUTO_PREFIX + host.spreadsheet_app().start_failure_text(out.start_error));
            continue;
        }
        if (!out.result.made.isEmpty())
            console_line(AUTO_PREFIX + count_text(out.result.made.size()));
        if (!plans[i].skipped.isEmpty())
            console_line(AUTO_PREFIX + plans[i].skipped);
        if (!out.result.errors.isEmpty()) {
            console_line(AUTO_PREFIX + QStringLiteral("Một số ứng viên bị lỗi:"));
            for (const QString& e : out.result.errors)
                console_line(e);
        }
    }
    if (!failure.isEmpty())
        console_line(AUTO_PREFIX + QStringLiteral("Lỗi khi tạo offer: %1").arg(failure));
    if (!stopped.isEmpty())
        console_line(AUTO_PREFIX + stopped);
}

// A button's report: the made files with "Mở thư mục Downloads", then the errors; a
// stopped run says first how far it got.
void tell_button_run(HostWindow& host, const OfferPlan& plan, const ButtonOutcome& out, const QString& stopped,
                     const QString& failure)
{
    SpreadsheetApp& app = host.spreadsheet_app();
    if (!out.start_error.isEmpty()) {
        host.prompts().critical(host.widget(), QStringLiteral("Lỗi %1").arg(app.name()),
                                app.start_failure_text(out.start_error));
        return;
    }
    const QStringList& made = out.result.made;
    QStringList errors = out.result.errors;
    if (!failure.isEmpty())
        errors << QStringLiteral("Lỗi khi tạo offer: %1").arg(failure);
    // The skipped rows and the stop are told in the first box shown.
    const QString head = with_line(stopped, made.isEmpty() ? QString() : count_text(made.size()));
    // Made files and errors can both be present; the user then sees two boxes, this one first.
    // With neither, a stopped run still gets a box, and a run that was not stopped ends silently.
    if (!made.isEmpty()) {
        offer_open_downloads(host, QStringLiteral("Đã tạo offer"), with_line(head, plan.skipped), plan.job.downloads);
    } else if (errors.isEmpty()) {
        if (!stopped.isEmpty())
            host.prompts().information(host.widget(), QStringLiteral("Đã dừng"),
                                       stopped + QStringLiteral("\nChưa tạo file offer nào."));
        return;
    }
    // With nothing made this is the first box, so it also carries the stop line and the skipped
    // rows; otherwise those have been told above and are left empty here.
    if (!errors.isEmpty())
        host.prompts().report(host.widget(), Prompts::Icon::Warning, QStringLiteral("Có lỗi"),
                              make_summary(made.isEmpty() ? stopped : QString(),
                                           {{QStringLiteral("Một số ứng viên bị lỗi:"), errors, QString()}},
                                           made.isEmpty() ? plan.skipped : QString()));
}

} // namespace

// Runs on the thread that owns the session and does not quit it; the caller does so after the
// queued PDFs are written.
OfferRunResult make_offers(SpreadsheetSession& session, const OfferJob& job, OfferProgress* progress)
{
    QDir().mkpath(job.downloads);
    std::vector<Outcome> outcomes;
    for (const QString& name : job.names) {
        if (name.isEmpty())
            continue;
        if (progress) {
            // A stop takes effect between candidates: the one in progress is finished, and what
            // was made before is still settled and reported.
            if (progress->control.stop_requested())
                break;
            // Counted before the work, so the first of five names shows as 1 of 5 while it is
            // being made.
            progress->control.step(++progress->done, progress->total, name);
        }
        outcomes.push_back(make_offer(session, job, name));
    }
    // LibreOffice prints every queued PDF in one go, which takes a while after the last
    // candidate.
    const bool pdfs_queued = std::any_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.pdf_queued; });
    if (progress && pdfs_queued)
        progress->control.step(progress->done, progress->total, QStringLiteral("đang xuất file PDF"));
    // Also reached after a stop, so that finished candidates get their queued PDFs.
    settle_pdfs(outcomes, session.finish_pdf_exports(), job.downloads);
    OfferRunResult result;
    for (const Outcome& out : outcomes) {
        if (!out.made.isEmpty())
            result.made << out.made;
        result.errors << out.errors;
    }
    return result;
}


// retries counts the calls, not the repeats: with 3 there are at most three calls and two waits
// between them. A failure other than "busy" ends it at once, and error is cleared before each
// attempt so that it describes the last one.
bool _com_retry(const std::function<bool(SpreadsheetError*)>& call, SpreadsheetError* error, const RetryWait& wait,
                int retries, int delay_ms)
{
    for (int attempt = 1;; ++attempt) {
        *error = {};
        if (call(error))
            return true;
        if (!is_spreadsheet_busy(*error) || attempt >= retries)
            return false;
        if (wait)
            wait(delay_ms);
        else
            sleep_ms(delay_ms);
    }
}

// Best effort: an unreadable list or a link that will not break is passed over, and the offer is
// made anyway.
void _strip_external_links(SpreadsheetWorkbook& book)
{
    SpreadsheetError error;
    QStringList links;
    if (!book.link_sources(&links, &error))
        return;
    for (const QString& link : links)
        book.break_link(link, &error);
}

void _strip_broken_defined_names(SpreadsheetWorkbook& book)
{
    // Matches a bracketed number such as the "[1]" in "[1]Sheet1!$A$1", which is how a reference
    // to another workbook can appear.
    static const QRegularExpression other_workbook(QStringLiteral("\\[\\d+\\]"));
    SpreadsheetError error;
    std::vector<SpreadsheetName> names;
    if (!book.names(&names, &error))
        return;
    for (const SpreadsheetName& name : names) {
        QString refers_to;
        // A name is deleted when its reference cannot be read, holds an error text, points to
        // another workbook or does not lead to a range. The tests run in that order, so the range
        // is asked for only when the text looked sound.
        bool broken = !book.name_refers_to(name, &refers_to, &error);
        if (!broken)
            broken = refers_to.contains(QStringLiteral("#REF!")) || refers_to.contains(QStringLiteral("#NAME?"))
                     || refers_to.contains(other_workbook) || !book.name_refers_to_range(name, &error);
        if (broken)
            book.delete_name(name, &error);
    }
}

std::optional<SavedCopy> _saveas_with_fallback(SpreadsheetWorkbook& book, const QString& name,
                                               const QString& downloads, const QString& temp,
                                               const RetryWait& wait, SpreadsheetError* error)
{
    const QString safe = candidate_stem(name);
    // unique_path avoids existing files, so a second offer for the same candidate does not replace
    // the first.
    const QString first = file_names::unique_path(downloads, safe, QStringLiteral(".xlsm"));
    if (_com_retry([&](SpreadsheetError* e) { return book.save_as_macro_enabled(first, e); }, error, wait))
        return SavedCopy{first, false};
    // Security software may forbid the application, and only it, to write there.
    const QString second = file_names::unique_path(temp, safe, QStringLiteral(".xlsm"));
    // The second round of retries clears error, so when both folders fail the caller gets the
    // reason from the temporary folder.
    if (_com_retry([&](SpreadsheetError* e) { return book.save_as_macro_enabled(second, e); }, error, wait))
        return SavedCopy{second, true};
    return std::nullopt;
}

void _copy_template_only(HostWindow& host, const QString& template_path)
{
    const QString downloads = download_folders::registered();
    const QFileInfo source(template_path);
    // suffix() comes without its dot, while unique_path is given one with it; a template without a
    // suffix keeps none.
    const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    QDir().mkpath(downloads);
    const QString target = file_names::unique_path(downloads, source.completeBaseName(), suffix);
    QFile copy(template_path);
    if (!copy.copy(target))
        throw std::runtime_error(QStringLiteral("Không copy được file mẫu offer ra Downloads: %1")
                                     .arg(copy.errorString())
                                     .toStdString());
    // Gives the copy the template's modification time. QFile sets times on an open file; if it
    // cannot be opened, the copy simply keeps its own time.
    QFile made(target);
    if (made.open(QIODevice::ReadWrite))
        made.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
    offer_open_downloads(host, QStringLiteral("Đã tạo file offer mẫu"),
                         QStringLiteral("Chưa tick ứng viên nào — đã copy file mẫu offer ra Downloads:\n%1")
                             .arg(QFileInfo(target).fileName()),
                         downloads);
}

// Checks the settings and the table, then freezes one button's work. Given indexes mean an
// automatic run, even if the list is empty; without them the ticked rows are used. The first
// failed check ends it, told on the console or in a box accordingly, and nullopt means there is
// nothing to start.
std::optional<OfferPlan> plan_offer(HostWindow& host, const QString& button,
                                    const std::optional<std::vector<CandidateTable::RowIndex>>& indexes)
{
    const bool automatic = indexes.has_value();
    const auto refuse = [&](const QString& title, const QString& text, const QString& line) {
        if (automatic)
            console_line(AUTO_PREFIX + line);
        else
            host.prompts().warning(host.widget(), title, text);
        return std::nullopt;
    };

    // Read again for each plan, so changed settings take effect with the next run.
    const offer::OfferConfig config = offer::load_offer_config();
    if (config.template_path.isEmpty() || !QFileInfo(config.template_path).isFile())
        return refuse(QStringLiteral("Thiếu file mẫu"),
                      QStringLiteral("Chưa chọn file mẫu offer (.xlsm).\nVào ⚙️ Cấu hình offer để chọn."),
                      QStringLiteral("Bỏ qua '%1': chưa chọn file mẫu offer (.xlsm).").arg(button));
    const QString sheet = config.sheet_for(button);
    if (sheet.isEmpty())
        return refuse(QStringLiteral("Thiếu cấu hình"),
                      QStringLiteral("Nút này chưa được gán tên sheet.\nVào ⚙️ Cấu hình offer để gán."),
                      QStringLiteral("Bỏ qua '%1': chưa gán tên sheet.").arg(button));
    if (config.name_col.isEmpty())
        return refuse(QStringLiteral("Thiếu cấu hình"),
                      QStringLiteral("Chưa chọn cột lấy tên ứng viên.\nVào ⚙️ Cấu hình offer để chọn."),
                      QStringLiteral("Bỏ qua '%1': chưa chọn cột lấy tên ứng viên.").arg(button));
    const CandidateTable& table = host.df_main();
    if (!is_table_loaded(table) || !table.has_column(config.name_col))
        return refuse(QStringLiteral("Thiếu dữ liệu"),
                      QStringLiteral("Database chưa có cột '%1'.").arg(config.name_col),
                      QStringLiteral("Bỏ qua '%1': database chưa có cột '%2'.").arg(button, config.name_col));

    std::vector<CandidateTable::RowIndex> rows;
    // Rows that have left the table since they were picked are dropped without a message.
    for (CandidateTable::RowIndex row : automatic ? *indexes : host.get_checked_row_indexes())
        if (table.has_row(row))
            rows.push_back(row);
    if (rows.empty()) {
        // Pressing a button with no usable ticked row gives the user a copy of the blank template;
        // an automatic run does nothing here.
        if (!automatic)
            _copy_template_only(host, config.template_path);
        return std::nullopt;
    }
    // The run works on the names as they are now, whatever happens to the table meanwhile.
    QStringList names;
    for (CandidateTable::RowIndex row : rows)
        if (const QString name = table.cell(row, config.name_col).trimmed(); !name.isEmpty())
            names << name;
    // With five rows of which two have a blank name cell, names holds three and the message speaks
    // of 2 skipped rows.
    const qsizetype unnamed = qsizetype(rows.size()) - names.size();
    const QString skipped = unnamed == 0 ? QString() : skipped_text(unnamed, config.name_col, automatic);
    if (names.isEmpty()) {
        if (automatic)
            console_line(AUTO_PREFIX + skipped);
        else
            host.prompts().warning(host.widget(), QStringLiteral("Thiếu tên ứng viên"),
                                   skipped + QStringLiteral("\nChưa tạo file offer nào."));
        return std::nullopt;
    }
    const OfferState& state = host.feature_state().get<OfferState>();
    OfferJob job{config.template_path, sheet, names, download_folders::registered(), QDir::tempPath(), state.retry_wait,
                 host.spreadsheet_app().download_refused_text()};
    return OfferPlan{button, std::move(job), skipped};
}

// Starts one long run for the plans and hands back null when there are none or when start_long_run
// gives none. The automatic check relies on that to decide whether its rows count as fired.
LongRun* start_offer_run(HostWindow& host, std::vector<OfferPlan> plans, bool automatic)
{
    if (plans.empty())
        return nullptr;
    const RunOptions options{QString::fromLatin1(OFFER_RUN_KIND), QStringLiteral("Đang tạo offer"),
                             QStringLiteral("Offer"), automatic};
    // Both closures outlive this function, so plans and outcomes are held in shared pointers. The
    // plans are const; the work fills outcomes and the end step reads them.
    auto shared_plans = std::make_shared<const std::vector<OfferPlan>>(std::move(plans));
    auto outcomes = std::make_shared<std::vector<ButtonOutcome>>();
    SpreadsheetApp* app = &host.spreadsheet_app();
    // The application's session is started, used, quit and destroyed on the run's thread.
    const auto work = [shared_plans, outcomes, app](RunControl& control) {
        OfferProgress progress{control, 0, 0};
        // Summed over the plans, so the count runs on from button to button: three names and then
        // two show as 1 to 5.
        for (const OfferPlan& plan : *shared_plans)
            progress.total += int(plan.job.names.size());
        for (const OfferPlan& plan : *shared_plans) {
            if (control.stop_requested())
                return;
            // Added before the application starts, so a failed start has its place too and the
            // outcomes stay in step with the plans.
            ButtonOutcome& out = outcomes->emplace_back();
            SpreadsheetError error;
            // Each plan gets its own session, so a failed start costs that button alone and the
            // loop goes on with the next.
            std::unique_ptr<SpreadsheetSession> session = app->start(&error);
            if (!session) {
                out.start_error = error.text.isEmpty() ? QStringLiteral("lỗi không rõ") : error.text;
                continue;
            }
            out.result = make_offers(*session, plan.job, &progress);
            session->quit();
        }
    };
    const auto end = [&host, options, shared_plans, outcomes, automatic](const RunEnd& run_end) {
        const QString stopped = run_end.stopped ? stopped_line(options, run_end) : QString();
        // A button's report reads just the first plan, which fits because run_offer_for passes
        // exactly one. The outcomes are empty when the run ended before reaching it, and a blank
        // outcome then stands in.
        if (automatic)
            tell_automatic_run(host, *shared_plans, *outcomes, stopped, run_end.error);
        else
            tell_button_run(host, shared_plans->front(), outcomes->empty() ? ButtonOutcome{} : outcomes->front(),
                            stopped, run_end.error);
    };
    return start_long_run(host, options, work, end);
}

// The presence of indexes sets the mode for both the plan and the run, so refusals and results are
// told in the same place.
LongRun* run_offer_for(HostWindow& host, const QString& button,
                       const std::optional<std::vector<CandidateTable::RowIndex>>& indexes)
{
    std::optional<OfferPlan> plan = plan_offer(host, button, indexes);
    if (!plan)
        return nullptr;
    std::vector<OfferPlan> plans;
    plans.push_back(std::move(*plan));
    return start_offer_run(host, std::move(plans), indexes.has_value());
}

} // namespace offer_common
