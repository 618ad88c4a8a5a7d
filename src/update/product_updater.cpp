/*
 * Takes an update from the server's offer to a running install script. get_latest turns the latest
 * record into an offer; prepare fetches manifest, signature and package into a private folder,
 * checks them and unpacks; hand_over writes the apply script there, starts it and ends the
 * program. The order matters: the package is requested after the manifest's signature has held,
 * and unpacked after it has matched that manifest. prepare may run on a worker thread, where it
 * uses a network client of its own.
 */
#include "update/product_updater.h"

#include "core/input_limits.h"
#include "platform/shell.h"
#include "update/update_package.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdlib>

InstallPlace InstallPlace::of_this_process()
{
    InstallPlace p;
    p.temp_dir = QDir::tempPath();
    p.exe_dir = QCoreApplication::applicationDirPath();
    if (QDir(QDir(p.exe_dir).filePath(QStringLiteral("_internal"))).exists())
        p.exe_name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    p.pid = QCoreApplication::applicationPid();
    return p;
}

// Must be made on the thread that will use client_: that thread is remembered, and prepare
// compares the running thread with it.
ProductUpdater::ProductUpdater(UpdateServerSettings settings, QString current_version, Shell& shell)
    : client_(std::move(settings)), current_version_(std::move(current_version)), shell_(shell),
      place_(InstallPlace::of_this_process()), end_program_([] { std::exit(0); }),
      home_thread_(QThread::currentThread())
{
}

// A failed request keeps the initial status and carries just the error. An Ok status with an empty
// newer means that there is nothing to install.
Updater::Latest latest_from(const UpdateClient::LatestInfo& info, const QString& current_version)
{
    Updater::Latest latest;
    if (!info.ok) {
        latest.error = info.error;
        return latest;
    }
    if (!info.record.is_object()) {
        latest.status = Updater::Latest::Status::NotAnObject;
        latest.error = QStringLiteral("máy chủ trả về dữ liệu không đúng dạng");
        return latest;
    }
    latest.status = Updater::Latest::Status::Ok;
    const QString version = json_text(info.record, "version").trimmed();
    // A blank, equal or older version is no offer: at 1.4.0 a record naming 1.4.0 leaves newer
    // empty, one naming 1.5 fills it.
    if (!version.isEmpty() && is_version_newer(version, current_version))
        latest.newer = UpdateRecord{version, json_text(info.record, "notes"), json_text(info.record, "download_url")};
    return latest;
}

Updater::Latest ProductUpdater::get_latest() { return latest_from(client_.get_latest_info(), current_version_); }

namespace {

QString refused_text(const QString& why)
{
    return QStringLiteral("Gói cập nhật không qua được kiểm tra chữ ký, đã từ chối cài đặt:\n%1").arg(why);
}

} // namespace

// Manifest and signature are located from the package's own path and read into memory under the
// same size limit. Unlike in prepare, error must not be null here.
std::optional<UpdateManifest> ProductUpdater::fetch_manifest(UpdateClient& client, const UpdateRecord& record,
                                                             const StopFn& stop, QString* error)
{
    QString why;
    QByteArray text;
    if (!client.get(manifest_path(record.download_url), input_limits::UPDATE_MANIFEST_MAX_BYTES, &text, &why, stop)) {
        *error = QStringLiteral("Không tải được bản kê khai của bản cập nhật:\n%1").arg(why);
        return std::nullopt;
    }
    QByteArray signature;
    if (!client.get(manifest_signature_path(record.download_url), input_limits::UPDATE_MANIFEST_MAX_BYTES,
                    &signature, &why, stop)) {
        *error = QStringLiteral("Không tải được chữ ký của bản cập nhật:\n%1").arg(why);
        return std::nullopt;
    }
    const UpdateServerSettings& s = client.settings();
    // The manifest's bytes go to the signature check as they arrived. A genuine manifest can still
    // be refused, when it speaks of another product or version than the one offered.
    std::optional<UpdateManifest> manifest = read_signed_manifest(text, signature, s.public_key, &why);
    if (!manifest || !manifest_fits_offer(*manifest, s.product_id, record.version, current_version_, &why)) {
        *error = refused_text(why);
        return std::nullopt;
    }
    return manifest;
}

bool ProductUpdater::fetch_package(UpdateClient& client, const UpdateRecord& record, DownloadProgress& progress,
                                   const StopFn& stop, const QString& package, QString* error)
{
    // The package is asked for only once a signed manifest says what it must be.
    const std::optional<UpdateManifest> manifest = fetch_manifest(client, record, stop, error);
    if (!manifest)
        return false;
    QString why;
    // The signed size is also the download's limit, so a server that sends even one byte more is
    // cut off.
    if (!client.download(record.download_url, package, manifest->size,
                         [&](qint64 done, qint64 total) { progress.advance(done, total); }, &why, stop)) {
        *error = QStringLiteral("Không tải được bản cập nhật:\n%1").arg(why);
        return false;
    }
    if (!package_matches_manifest(package, *manifest, &why)) {
        *error = refused_text(why);
        return false;
    }
    return true;
}

// With the usual end_program_ a success does not come back to the caller; true is returned when a
// replacement lets the program go on.
bool ProductUpdater::start_script(const QString& work_dir, QString* error)
{
    const QString script_path = QDir(work_dir).filePath(update_script_name());
    const QProcessEnvironment environment = without_bundle_variables(QProcessEnvironment::systemEnvironment());
#ifdef Q_OS_WIN
    // On Windows the folders, program name and process id reach the script through its
    // environment, and the script text takes no values.
    const QByteArray script = windows_apply_script();
    const QProcessEnvironment script_environment =
        windows_apply_environment(environment, work_dir, place_.exe_dir, place_.exe_name, place_.pid);
#else
    // Here the same values are written into the script text, and the environment needs no
    // additions.
    const QByteArray script = unix_apply_script(work_dir, place_.exe_dir, place_.exe_name, place_.pid).toUtf8();
    const QProcessEnvironment& script_environment = environment;
#endif
    QFile file(script_path);
    // NewOnly refuses a file that already stands there. A short write or a failed flush also
    // counts as an error, so a script cut off in the middle is not started.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(script) != script.size() ||
        !file.flush()) {
        *error = QStringLiteral("Không ghi được script cập nhật %1:\n%2").arg(script_path, file.errorString());
        return false;
    }
    // Closed before the start, so that no open handle of this process stands in the script's way.
    file.close();
    if (!shell_.start_update_script(script_path, script_environment)) {
        *error = QStringLiteral("Không chạy được script cập nhật %1.").arg(script_path);
        return false;
    }
    end_program_();
    return true;
}

bool ProductUpdater::prepare_into(UpdateClient& client, const UpdateRecord& record, DownloadProgress& progress,
                                  const StopFn& stop, const QString& work_dir, QString* error)
{
    const QDir work(work_dir);
    const QString package = work.filePath(update_package_name());
    progress.start(record.version);
    const bool fetched = fetch_package(client, record, progress, stop, package, error);
    progress.finish();
    if (!fetched)
        return false;
    QString why;
    if (!extract_package(package, work.filePath(update_extract_name()), &why)) {
        *error = QStringLiteral("Không giải nén được bản cập nhật:\n%1").arg(why);
        return false;
    }
    return true;
}

namespace {
// A failed install takes its folder with it; the message says when that failed too.
QString removing_folder(const QString& folder, QString why)
{
    if (!QDir(folder).removeRecursively())
        why += QStringLiteral("\n\nKhông xoá được thư mục tạm %1.").arg(folder);
    return why;
}
} // namespace

// On success the folder passes to the caller, who must hand it over or remove it; on failure it is
// removed here and *folder is left untouched.
bool ProductUpdater::prepare(const UpdateRecord& record, DownloadProgress& progress, const StopFn& stop,
                             QString* folder, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Only a path on the update server itself: the record must not send us elsewhere.
    if (!record.download_url.startsWith(QLatin1Char('/')))
        return fail(QStringLiteral("Máy chủ không cho biết đường dẫn tải bản cập nhật hợp lệ."));
    // Without the key no release could pass the check: nothing is downloaded for nothing.
    if (!has_public_key(client_.settings()))
        return fail(QStringLiteral("Chưa có khoá công khai hợp lệ (update_public_key trong system.json) để kiểm tra "
                                   "chữ ký bản cập nhật, nên chưa tải về."));
    QString why;
    const std::unique_ptr<QTemporaryDir> work = make_private_folder(place_.temp_dir, &why);
    if (!work)
        return fail(QStringLiteral("Không tạo được thư mục tạm cho bản cập nhật:\n%1").arg(why));
    // A network manager serves only the thread it lives on: off it, a client of this run's own.
    std::optional<UpdateClient> own;
    // The new client starts with the server that last answered client_, and what it learns itself
    // ends with this call. On the home thread own stays empty and client_ is used.
    if (QThread::currentThread() != home_thread_)
        own.emplace(client_.settings(), client_.remembered_base());
    if (!prepare_into(own ? *own : client_, record, progress, stop, work->path(), &why))
        return fail(removing_folder(work->path(), why));
    *folder = work->path();
    return true;
}

bool ProductUpdater::hand_over(const QString& folder, QString* error)
{
    // After the hand-over the script removes the folder once it has copied the files.
    QString why;
    if (start_script(folder, &why))
        return true;
    if (error)
        *error = removing_folder(folder, why);
    return false;
}
