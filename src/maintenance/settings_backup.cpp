/*
 * Copies the known settings files into a time-stamped folder, writes chosen copies back to their
 * registered places, and makes the running window pick the result up. Backup and restore both load
 * a file whole into memory and pass it to the same writer, which replaces the target in one step
 * and carries the modification time over. settings_path decides where a name lives, so a restore
 * depends on file names and not on the folder the copies come from. apply_restored_settings is a
 * separate call meant to follow a restore, since restore_settings itself changes only the disk.
 */
#include "maintenance/settings_backup.h"

#include "actions/host_window.h"
#include "core/console.h"
#include "core/fs_path.h"
#include "core/settings_file.h"
#include "core/write_all.h"
#include "settings/settings_registry.h"
#include "table/database_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace {

// The AI service key's entry in ai_extract_config.json (older versions kept it there).
constexpr const char* AI_SETTINGS_FILE = "ai_extract_config.json";
constexpr const char* AI_KEY_ENTRY = "gemini_api_key";

bool read_bytes(const QString& path, QByteArray* bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// Writes `bytes` to `target` in one step (a temporary file renamed over it) and gives
// it the modification time of `source`.
bool write_keeping_time(const QByteArray& bytes, const QString& source, const QString& target, QString* error)
{
    QSaveFile out(target);
    // Unbuffered: a disk that fills up shows in the write, never as a cut copy committed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = out.errorString();
        return false;
    }
    // Nothing has reached `target` yet: cancelling here discards the temporary file and leaves an
    // earlier file at that path as it was.
    if (!write_all(out, std::string_view(bytes.constData(), std::size_t(bytes.size())), error)) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    // The time has to be set after the commit, because the commit puts a newly written file in
    // place of `target` and a time set earlier would be lost with the old one. One error code
    // serves both calls, so a failed read of the source's time skips the second call and is the
    // error reported.
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(fs_path(source), ec);
    if (!ec)
        std::filesystem::last_write_time(fs_path(target), time, ec);
    if (ec) {
        *error = QString::fromLocal8Bit(ec.message().c_str());
        return false;
    }
    return true;
}

// The AI settings without the key entry; false when the file is not JSON, since the
// entry could then not be taken out.
bool ai_settings_without_key(const QString& path, QByteArray* bytes, QString* error)
{
    settings_file::ReadResult r = settings_file::read(path);
    if (!r.ok) {
        *error = QStringLiteral("không đọc được nội dung (%1) nên không thể bỏ khoá AI ra khỏi bản sao").arg(r.error);
        return false;
    }
    // Only a top-level entry is removed, and erasing an absent key does nothing. JSON that is not
    // an object passes through unchanged. The copy is written out again from the parsed value, so
    // its layout may differ from the source file.
    if (r.value.is_object())
        r.value.erase(AI_KEY_ENTRY);
    *bytes = QByteArray::fromStdString(settings_file::dump(r.value));
    return true;
}

// Runs one step so that an exception ends that step only and the caller goes on to the next.
// `failure_line` needs a %1 for the exception's text, which is read as UTF-8; throwing code must
// therefore encode its message that way, as toStdString does.
void run_step(const QString& failure_line, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        console_line(failure_line.arg(QString::fromUtf8(e.what())));
    }
}

// Compares the paths as text after making them absolute and folding "." and "..", so
// "data/../db.xlsx" equals "db.xlsx". The files need not exist, and links are not followed, so two
// routes to one file through a link count as different.
bool same_path(const QString& a, const QString& b)
{
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()).compare(QDir::cleanPath(QFileInfo(b).absoluteFilePath()),
                                                                    cs) == 0;
}

} // namespace

QString downloads_folder()
{
    const QString xdg = qEnvironmentVariable("XDG_DOWNLOAD_DIR");
    // The variable counts only when it names an existing folder; otherwise the search goes on to
    // Downloads under the home folder.
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir())
        return xdg;
    const QString home = QDir::homePath();
    const QString downloads = QDir(home).filePath(QStringLiteral("Downloads"));
    return QFileInfo(downloads).isDir() ? downloads : home;
}

QString backup_folder_name(const QDateTime& when)
{
    // The name is exact to the second. Two backups within one second share a folder, and the later
    // one replaces files of the same name.
    return QStringLiteral("Pelmora_CauHinh_") + when.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

BackupResult backup_settings(const QString& downloads, const QDateTime& when)
{
    BackupResult result;
    // The existing files are gathered before anything is created, so a run with nothing to copy
    // leaves no empty folder behind.
    QStringList existing;
    for (const KnownConfigFile& f : KNOWN_CONFIG_FILES)
        if (QFileInfo(settings_path(QLatin1String(f.name))).isFile())
            existing << QLatin1String(f.name);
    if (existing.isEmpty()) {
        result.status = BackupResult::Status::NothingToBackUp;
        return result;
    }
    result.folder = QDir(downloads).filePath(backup_folder_name(when));
    if (!QDir().mkpath(result.folder)) {
        result.status = BackupResult::Status::Failed;
        result.error = QStringLiteral("không tạo được thư mục %1").arg(result.folder);
        return result;
    }
    for (const QString& name : existing) {
        const QString source = settings_path(name);
        QByteArray bytes;
        QString error;
        const bool read = name == QLatin1String(AI_SETTINGS_FILE) ? ai_settings_without_key(source, &bytes, &error)
                                                                  : read_bytes(source, &bytes, &error);
        // The first failure ends the backup. `copied` then holds the number of files finished
        // before it, and `folder` is already set, so the caller can still point to the partial
        // copy.
        if (!read || !write_keeping_time(bytes, source, QDir(result.folder).filePath(name), &error)) {
            result.status = BackupResult::Status::Failed;
            result.error = QStringLiteral("%1: %2").arg(name, error);
            return result;
        }
        ++result.copied;
    }
    return result;
}

RestoreResult restore_settings(const QStringList& files)
{
    RestoreResult result;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        const QString target = settings_path(name);
        // An empty path is how settings_path reports a name it does not know. Skipping here keeps
        // an unrelated file from being written anywhere.
        if (target.isEmpty()) {
            result.skipped << name;
            continue;
        }
        QByteArray bytes;
        QString error;
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            error = QStringLiteral("không tạo được thư mục %1").arg(QFileInfo(target).absolutePath());
        else if (read_bytes(file, &bytes, &error) && write_keeping_time(bytes, file, target, &error))
            error.clear();
        else if (error.isEmpty())
            error = QStringLiteral("không rõ nguyên nhân");
        // From here a non-empty `error` is the only sign of failure, which is why the chain above
        // clears it on success and fills in a general text when a failed call left none. One bad
        // file does not stop the files after it.
        if (!error.isEmpty()) {
            result.skipped << QStringLiteral("%1 (lỗi copy: %2)").arg(name, error);
            continue;
        }
        result.restored << name;
    }
    return result;
}

void apply_restored_settings(HostWindow& host)
{
    // The column and droplist settings are loaded before the database step and the redraw, so that
    // whichever of them shows the table works with the restored values.
    run_step(QStringLiteral("Bỏ qua nạp lại cấu hình ẩn/hiện cột: %1"), [&] { host.reload_hidden_columns_config(); });
    run_step(QStringLiteral("Bỏ qua nạp lại định dạng cột: %1"), [&] { host.reload_column_formats(); });
    run_step(QStringLiteral("Bỏ qua nạp lại droplist: %1"), [&] { host.reload_droplist_config(); });
    bool switched = false;
    run_step(QStringLiteral("Bỏ qua nạp lại vị trí database: %1"), [&] {
        const QString wanted = DatabaseStore::get_db_path();
        if (same_path(wanted, host.db_path()))
            return;
        // A refused switch is turned into an exception so that run_step prints it like other
        // failures. `switched` then stays false, and the page of the current database is still
        // redrawn below.
        if (!host.switch_db_path(wanted))
            throw std::runtime_error(
                QStringLiteral("các thay đổi chưa lưu vẫn ở database hiện tại, chưa chuyển sang %1")
                    .arg(wanted)
                    .toStdString());
        switched = true;
    });
    if (switched)
        return;
    run_step(QStringLiteral("Bỏ qua vẽ lại giao diện: %1"), [&] { host.display_page(); });
}
