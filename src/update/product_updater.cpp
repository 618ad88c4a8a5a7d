#include "update/product_updater.h"

#include "platform/shell.h"
#include "update/update_package.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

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

ProductUpdater::ProductUpdater(UpdateServerSettings settings, QString current_version, Shell& shell)
    : client_(std::move(settings)), current_version_(std::move(current_version)), shell_(shell),
      place_(InstallPlace::of_this_process()), end_program_([] { std::exit(0); })
{
}

Updater::Latest ProductUpdater::get_latest()
{
    Latest latest;
    const UpdateClient::LatestInfo info = client_.get_latest_info();
    if (!info.ok) {
        latest.error = info.error;
        return latest;
    }
    if (!info.record.is_object()) {
        latest.status = Latest::Status::NotAnObject;
        latest.error = QStringLiteral("máy chủ trả về dữ liệu không đúng dạng");
        return latest;
    }
    latest.status = Latest::Status::Ok;
    const QString version = json_text(info.record, "version").trimmed();
    if (!version.isEmpty() && is_version_newer(version, current_version_))
        latest.newer = UpdateRecord{version, json_text(info.record, "notes"), json_text(info.record, "download_url")};
    return latest;
}

bool ProductUpdater::fetch_and_check(const UpdateRecord& record, DownloadProgress& progress, const QString& package,
                                     QString* error)
{
    // Only a path on the update server itself: the record must not send us elsewhere.
    if (!record.download_url.startsWith(QLatin1Char('/'))) {
        *error = QStringLiteral("Máy chủ không cho biết đường dẫn tải bản cập nhật hợp lệ.");
        return false;
    }
    // Without the key no package could pass the check: nothing is downloaded for nothing.
    if (!has_public_key(client_.settings())) {
        *error = QStringLiteral("Chưa có khoá công khai hợp lệ (update_public_key trong system.json) để kiểm tra chữ "
                                "ký bản cập nhật, nên chưa tải về.");
        return false;
    }
    progress.start(record.version);
    QString why;
    const bool downloaded =
        client_.download(record.download_url, package, [&](qint64 done, qint64 total) { progress.advance(done, total); },
                         &why);
    progress.finish();
    if (!downloaded) {
        *error = QStringLiteral("Không tải được bản cập nhật:\n%1").arg(why);
        return false;
    }
    QByteArray signature;
    if (!client_.get(record.download_url + QStringLiteral(".sig"), &signature, &why)) {
        *error = QStringLiteral("Không tải được chữ ký của bản cập nhật:\n%1").arg(why);
        return false;
    }
    if (!verify_package_signature(package, signature, client_.settings().public_key, &why)) {
        *error = QStringLiteral("Gói cập nhật không qua được kiểm tra chữ ký, đã từ chối cài đặt:\n%1").arg(why);
        return false;
    }
    return true;
}

bool ProductUpdater::install(const UpdateRecord& record, DownloadProgress& progress, QString* error)
{
    QString message;
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QDir temp(place_.temp_dir);
    const QString package = temp.filePath(update_package_name());
    if (!fetch_and_check(record, progress, package, &message))
        return fail(message);

    const QString extract_dir = temp.filePath(update_extract_name());
    QDir(extract_dir).removeRecursively();
    QString why;
    if (!extract_package(package, extract_dir, &why))
        return fail(QStringLiteral("Không giải nén được bản cập nhật:\n%1").arg(why));

    const QString script_path = temp.filePath(update_script_name());
#ifdef Q_OS_WIN
    // Written in the ANSI code page, where cmd reads it: a path with a character that has
    // no form there would be copied to the wrong place once the program has ended.
    const QString text = windows_apply_script(extract_dir, place_.exe_dir, place_.exe_name);
    const QByteArray script = text.toLocal8Bit();
    if (QString::fromLocal8Bit(script) != text)
        return fail(QStringLiteral("Không ghi được script cập nhật: đường dẫn thư mục chương trình hoặc thư mục "
                                   "tạm có ký tự không dùng được trong bảng mã của Windows."));
#else
    const QByteArray script =
        unix_apply_script(extract_dir, place_.exe_dir, place_.exe_name, place_.pid).toUtf8();
#endif
    QFile file(script_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script) != script.size() ||
        !file.flush())
        return fail(QStringLiteral("Không ghi được script cập nhật %1:\n%2").arg(script_path, file.errorString()));
    file.close();

    if (!shell_.start_update_script(script_path, without_bundle_variables(QProcessEnvironment::systemEnvironment())))
        return fail(QStringLiteral("Không chạy được script cập nhật %1.").arg(script_path));
    end_program_();
    return true;
}
