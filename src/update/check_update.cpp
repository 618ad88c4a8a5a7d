/*
 * Runs the two ways into an update. apply_update installs in one blocking call behind a start-up
 * window; check_update_now asks the server, asks the user and then downloads in a long run. There
 * a worker fills a shared Prepared, and end_download reads it on the interface thread once the run
 * has ended. A prepared folder is then either given to hand_over or removed, so a stopped or
 * refused install leaves no package behind.
 */
#include "update/check_update.h"

#include "actions/host_window.h"
#include "actions/long_run.h"
#include "actions/prompts.h"
#include "update/update_windows.h"

#include <QDir>

#include <memory>

namespace {

// The download's progress as the steps of its run: the amount in the text, the share of
// it in the bar (in kilobytes, so that any package size counts within an int).
class RunDownloadProgress : public DownloadProgress {
public:
    explicit RunDownloadProgress(RunControl& control) : control_(control) {}
    void start(const QString& version) override { control_.step(0, 0, download_text(version)); }
    void advance(qint64 done, qint64 total) override
    {
        // One is added to both numbers so that a known size does not come out as 0 of 0, the form
        // used when no share is known: a package of 500 bytes gives 1 of 1, and 512 KB out of 2048
        // KB gives 513 of 2049.
        if (total > 0)
            control_.step(int(done / 1024) + 1, int(total / 1024) + 1, download_step_text(done, total));
        else
            control_.step(0, 0, download_step_text(done, total));
    }
    void finish() override { control_.step(0, 0, QStringLiteral("Đang kiểm tra và giải nén bản cập nhật...")); }

private:
    RunControl& control_;
};

// Written by the worker, read after the run's end. When ok is true, folder names a folder that the
// reader has to pass on or remove.
struct Prepared {
    bool ok = false;
    QString folder;
    QString error;
};

void end_download(HostWindow& host, Updater& updater, const Prepared& prepared, const RunEnd& end,
                  const std::function<bool()>& before_install)
{
    Prompts& prompts = host.prompts();
    if (end.stopped) {
        // Stopped once the package was ready (the window is closing, say): nothing is installed.
        if (prepared.ok)
            QDir(prepared.folder).removeRecursively();
        prompts.information(host.widget(), QStringLiteral("Đã dừng cập nhật"),
                            QStringLiteral("Đã dừng tải bản cập nhật theo yêu cầu. Chưa cài gì; phần đã tải về đã "
                                           "được xoá, chương trình giữ nguyên bản đang dùng."));
        return;
    }
    // The window stayed usable during the download: what changed meanwhile is settled
    // before the program ends.
    if (prepared.ok && before_install && !before_install()) {
        QDir(prepared.folder).removeRecursively();
        return;
    }
    // An error from prepare comes first; the run's own error stands in when the worker left none.
    // With a ready package the text starts empty and hand_over fills it.
    QString error = prepared.ok ? QString() : (prepared.error.isEmpty() ? end.error : prepared.error);
    if (prepared.ok && updater.hand_over(prepared.folder, &error))
        return;
    prompts.critical(host.widget(), QStringLiteral("Cập nhật thất bại"), error);
}

// Downloads on a worker; the hand-over (which ends the program) comes on the interface thread.
void start_download(HostWindow& host, Updater& updater, const UpdateRecord& record,
                    const std::function<bool()>& before_install)
{
    // Held by both callbacks, so the result outlives this function. The record and before_install
    // are copied for the same reason; host and updater are references and must outlive the run.
    auto prepared = std::make_shared<Prepared>();
    start_long_run(
        host, {QString::fromLatin1(UPDATE_RUN_KIND), QStringLiteral("Đang cập nhật"), QString(), false},
        [&updater, record, prepared](RunControl& control) {
            RunDownloadProgress progress(control);
            prepared->ok = updater.prepare(record, progress, [&control] { return control.stop_requested(); },
                                           &prepared->folder, &prepared->error);
        },
        [&host, &updater, prepared, before_install](const RunEnd& end) {
            end_download(host, updater, *prepared, end, before_install);
        });
}

} // namespace

bool apply_update(Updater& updater, const UpdateRecord& record, QString* error)
{
    StartupUpdateWindow window;
    return updater.install(record, window, error);
}

// Each answer that rules out an install returns early, so start_download is reached only with a
// newer version and the user's yes. get_latest runs on the calling thread and holds it until a
// server has answered or the request has failed.
void check_update_now(HostWindow& host, Updater& updater, const std::function<bool()>& before_install)
{
    const QString title = QStringLiteral("Check Update");
    QWidget* parent = host.widget();
    Prompts& prompts = host.prompts();
    // The server is asked again only once the download under way has ended.
    if (host.feature_state().get<LongRuns>().running_of_kind(QString::fromLatin1(UPDATE_RUN_KIND))) {
        prompts.information(parent, title,
                            QStringLiteral("Đang tải bản cập nhật. Hãy chờ xong hoặc bấm \"Dừng\" rồi kiểm tra lại."));
        return;
    }
    const Updater::Latest latest = updater.get_latest();
    switch (latest.status) {
    case Updater::Latest::Status::Unreachable:
        prompts.critical(parent, title, QStringLiteral("Không kết nối được máy chủ Corvant — thử lại sau."));
        return;
    case Updater::Latest::Status::NotAnObject:
        prompts.critical(parent, QStringLiteral("Lỗi Check Update"),
                         QStringLiteral("Không thể kiểm tra cập nhật:\n%1").arg(latest.error));
        return;
    case Updater::Latest::Status::Ok:
        break;
    }
    if (!latest.newer) {
        prompts.information(parent, title,
                            QStringLiteral("✅ Đang dùng bản mới nhất (v%1).").arg(QLatin1String(CURRENT_VERSION)));
        return;
    }
    const UpdateRecord& record = *latest.newer;
    if (!prompts.question(parent, QStringLiteral("Có bản cập nhật mới"),
                          QStringLiteral("Có bản mới v%1 — tải và cài ngay?\n\n%2").arg(record.version, record.notes),
                          Prompts::SafeAnswer::No))
        return;
    // Asked here so that a refusal costs no download, and once more in end_download before the
    // program ends.
    if (before_install && !before_install())
        return;
    start_download(host, updater, record, before_install);
}
