#include "offer/offer_common.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "core/console.h"
#include "core/file_names.h"
#include "offer/offer_config.h"
#include "platform/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <map>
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
    if (QFile::rename(from, to))
        return true;
    if (!QFile::copy(from, to))
        return false;
    QFile::remove(from);
    return true;
}

QString with_pdf_extension(const QString& path)
{
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".pdf"));
}

Outcome make_offer(SpreadsheetSession& session, const OfferJob& run, const QString& name)
{
    Outcome out;
    out.name = name;
    SpreadsheetError error;
    SpreadsheetError ignored;
    std::unique_ptr<SpreadsheetWorkbook> book;
    QString saved;
    const auto R = [&](const std::function<bool(SpreadsheetError*)>& call) {
        return _com_retry(call, &error, run.wait);
    };
    // A failure of any step: the workbook is closed and the copy deleted.
    const auto failed = [&](const QString& reason) {
        out.errors << QStringLiteral("%1: %2").arg(name, reason);
        out.made.clear();
        out.pdf_queued = out.pdf_written = false;
        if (book)
            book->close(&ignored);
        if (!saved.isEmpty())
            QFile::remove(saved);
        return out;
    };
    const auto close_book = [&] { return R([&](SpreadsheetError* e) { return book->close(e); }); };

    if (!R([&](SpreadsheetError* e) { return (book = session.open(run.template_path, e)) != nullptr; }))
        return failed(error.text);
    _strip_external_links(*book);
    _strip_broken_defined_names(*book);

    QStringList sheets;
    if (!book->worksheet_names(&sheets, &error))
        return failed(error.text);
    for (const QString& needed : {QString::fromLatin1(DS_SHEET), run.sheet}) {
        if (sheets.contains(needed, Qt::CaseSensitive))
            continue;
        out.errors << QStringLiteral("%1: file mẫu thiếu sheet '%2'").arg(name, needed);
        if (!close_book())
            book->close(&ignored);
        return out;
    }

    const std::optional<SavedCopy> copy =
        _saveas_with_fallback(*book, name, run.downloads, run.temp, run.wait, &error);
    if (!copy)
        return failed(error.text);
    saved = copy->path;

    if (!R([&](SpreadsheetError* e) { return book->set_cell_text(QString::fromLatin1(DS_SHEET), QString::fromLatin1(DS_CELL), name, e); }))
        return failed(error.text);
    if (!R([&](SpreadsheetError* e) { return book->set_sheet_visible(run.sheet, true, e); })
        || !R([&](SpreadsheetError* e) { return book->activate_sheet(run.sheet, e); }))
        return failed(error.text);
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
    if (R([&](SpreadsheetError* e) { return book->export_active_sheet_pdf(out.pdf_path, &queued, e); })) {
        out.pdf_queued = queued;
        out.pdf_written = !queued;
    } else {
        out.pdf_error = error.text;
    }

    if (!close_book())
        return failed(error.text);
    book.reset();
    if (!copy->in_temp_folder) {
        out.made = saved;
        return out;
    }
    const QString target = file_names::unique_path(run.downloads, candidate_stem(name), QStringLiteral(".xlsm"));
    if (move_file(saved, target)) {
        out.made = target;
        out.moved_base = QFileInfo(target).completeBaseName();
    } else {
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
    std::map<QString, const PdfExportResult*> by_path;
    for (const PdfExportResult& r : results)
        by_path[r.path] = &r;
    for (Outcome& out : outcomes) {
        if (out.made.isEmpty())
            continue;
        if (out.pdf_queued) {
            const auto it = by_path.find(out.pdf_path);
            if (it != by_path.end() && it->second->written)
                out.pdf_written = true;
            else
                out.pdf_error = it != by_path.end() ? it->second->error.text
                                                    : QStringLiteral("không nhận được kết quả xuất PDF");
        }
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
    return QStringLiteral("Bỏ qua %1 dòng%2 vì cột '%3' trống (chưa có tên ứng viên).")
        .arg(count)
        .arg(automatic ? QString() : QStringLiteral(" đã tick"), name_column);
}

QString with_line(const QString& text, const QString& line)
{
    return line.isEmpty() ? text : text + QLatin1Char('\n') + line;
}

// A box with "Mở thư mục Downloads" and OK; the first opens the folder.
void offer_open_downloads(HostWindow& host, const QString& title, const QString& text, const QString& downloads)
{
    const int pressed = host.prompts().choose(host.widget(), title, text, {OPEN_DOWNLOADS, QStringLiteral("OK")},
                                              Prompts::Tone::Information);
    if (pressed == 0)
        host.shell().open_path(downloads);
}

} // namespace

OfferRunResult make_offers(SpreadsheetSession& session, const OfferJob& job)
{
    QDir().mkpath(job.downloads);
    std::vector<Outcome> outcomes;
    for (const QString& name : job.names)
        if (!name.isEmpty())
            outcomes.push_back(make_offer(session, job, name));
    settle_pdfs(outcomes, session.finish_pdf_exports(), job.downloads);
    OfferRunResult result;
    for (const Outcome& out : outcomes) {
        if (!out.made.isEmpty())
            result.made << out.made;
        result.errors << out.errors;
    }
    return result;
}

QString download_folder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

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
    static const QRegularExpression other_workbook(QStringLiteral("\\[\\d+\\]"));
    SpreadsheetError error;
    std::vector<SpreadsheetName> names;
    if (!book.names(&names, &error))
        return;
    for (const SpreadsheetName& name : names) {
        QString refers_to;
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
    const QString first = file_names::unique_path(downloads, safe, QStringLiteral(".xlsm"));
    if (_com_retry([&](SpreadsheetError* e) { return book.save_as_macro_enabled(first, e); }, error, wait))
        return SavedCopy{first, false};
    // Security software may forbid the application, and only it, to write there.
    const QString second = file_names::unique_path(temp, safe, QStringLiteral(".xlsm"));
    if (_com_retry([&](SpreadsheetError* e) { return book.save_as_macro_enabled(second, e); }, error, wait))
        return SavedCopy{second, true};
    return std::nullopt;
}

void _copy_template_only(HostWindow& host, const QString& template_path)
{
    const QString downloads = download_folder();
    const QFileInfo source(template_path);
    const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    QDir().mkpath(downloads);
    const QString target = file_names::unique_path(downloads, source.completeBaseName(), suffix);
    QFile copy(template_path);
    if (!copy.copy(target))
        throw std::runtime_error(QStringLiteral("Không copy được file mẫu offer ra Downloads: %1")
                                     .arg(copy.errorString())
                                     .toStdString());
    QFile made(target);
    if (made.open(QIODevice::ReadWrite))
        made.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
    offer_open_downloads(host, QStringLiteral("Đã tạo file offer mẫu"),
                         QStringLiteral("Chưa tick ứng viên nào — đã copy file mẫu offer ra Downloads:\n%1")
                             .arg(QFileInfo(target).fileName()),
                         downloads);
}

void run_offer_for(HostWindow& host, const QString& button,
                   const std::optional<std::vector<CandidateTable::RowIndex>>& indexes)
{
    const bool automatic = indexes.has_value();
    const auto refuse = [&](const QString& title, const QString& text, const QString& line) {
        if (automatic)
            console_line(AUTO_PREFIX + line);
        else
            host.prompts().warning(host.widget(), title, text);
    };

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
    for (CandidateTable::RowIndex row : automatic ? *indexes : host.get_checked_row_indexes())
        if (table.has_row(row))
            rows.push_back(row);
    if (rows.empty()) {
        if (!automatic)
            _copy_template_only(host, config.template_path);
        return;
    }
    // Names are read before the application starts, so the run works on what was chosen.
    QStringList names;
    for (CandidateTable::RowIndex row : rows)
        if (const QString name = table.cell(row, config.name_col).trimmed(); !name.isEmpty())
            names << name;
    const qsizetype unnamed = qsizetype(rows.size()) - names.size();
    const QString skipped = unnamed == 0 ? QString() : skipped_text(unnamed, config.name_col, automatic);
    if (names.isEmpty()) {
        if (automatic)
            console_line(AUTO_PREFIX + skipped);
        else
            host.prompts().warning(host.widget(), QStringLiteral("Thiếu tên ứng viên"),
                                   skipped + QStringLiteral("\nChưa tạo file offer nào."));
        return;
    }

    SpreadsheetApp& app = host.spreadsheet_app();
    SpreadsheetError error;
    std::unique_ptr<SpreadsheetSession> session = app.start(&error);
    if (!session) {
        const QString text = app.start_failure_text(error.text);
        if (automatic)
            console_line(AUTO_PREFIX + text);
        else
            host.prompts().critical(host.widget(), QStringLiteral("Lỗi %1").arg(app.name()), text);
        return;
    }

    OfferState& state = host.feature_state().get<OfferState>();
    const QString downloads = download_folder();
    const OfferRunResult result = make_offers(*session, {config.template_path, sheet, names, downloads,
                                                         QDir::tempPath(), state.retry_wait,
                                                         app.download_refused_text()});
    session->quit();
    session.reset();

    const QStringList& made = result.made;
    const QStringList& errors = result.errors;
    const QString count_text = QStringLiteral("Đã tạo %1 file offer trong Downloads.").arg(made.size());
    if (automatic) {
        if (!made.isEmpty())
            console_line(AUTO_PREFIX + count_text);
        if (!skipped.isEmpty())
            console_line(AUTO_PREFIX + skipped);
        if (!errors.isEmpty()) {
            console_line(AUTO_PREFIX + QStringLiteral("Một số ứng viên bị lỗi:"));
            for (const QString& e : errors)
                console_line(e);
        }
        return;
    }
    // The skipped rows are told in the first box shown; every name either made a file or
    // an error, so one of the two boxes comes.
    if (!made.isEmpty())
        offer_open_downloads(host, QStringLiteral("Đã tạo offer"), with_line(count_text, skipped), downloads);
    if (!errors.isEmpty())
        host.prompts().report(host.widget(), Prompts::Icon::Warning, QStringLiteral("Có lỗi"),
                              make_summary({}, {{QStringLiteral("Một số ứng viên bị lỗi:"), errors, QString()}},
                                           made.isEmpty() ? skipped : QString()));
}

} // namespace offer_common
