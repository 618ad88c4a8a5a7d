/*
 * Exchanges data with a member folder on a share: a copy of the database goes out as a snapshot,
 * and JSON messages carrying values for one column come in through an inbox. Snapshots and
 * messages are both written under a temporary name and then renamed. Incoming values go into the
 * table in memory, the database is saved, the batch is recorded, and only then are the applied
 * files deleted. The sync button handles the inbox before the push, so the snapshot carries the
 * values just received.
 */
#include "sync/dongbo.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "actions/save_report.h"
#include "core/console.h"
#include "core/fs_path.h"
#include "journal/import_journal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace dongbo {

namespace {

namespace fs = std::filesystem;


QString error_text(const std::error_code& ec) { return QString::fromLocal8Bit(ec.message().c_str()); }

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// Gives the copy the source's access and modification times, as a file copy in a file
// manager would, so the team lead sees when the database was last written.
void copy_file_times(const QString& from, const QString& to)
{
    const QFileInfo source(from);
    // Append opens the copy for writing without emptying it, and setFileTime needs an open file. A
    // copy that cannot be opened keeps its own times, and the push goes on.
    QFile target(to);
    if (!target.open(QIODevice::Append))
        return;
    target.setFileTime(source.fileTime(QFileDevice::FileAccessTime), QFileDevice::FileAccessTime);
    target.setFileTime(source.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
}

// Microseconds since the epoch for the next message name: never the same or earlier than
// the last one this program used, so names stay in writing order within a run.
qint64 next_message_stamp()
{
    static std::atomic<qint64> last{0};
    const qint64 now = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    qint64 previous = last.load();
    qint64 stamp;
    // A failed exchange reloads previous, so the stamp is worked out again from the newest value.
    // If the last stamp is 500 and the clock reads 500, or has gone back to 490, the result is
    // 501.
    do {
        stamp = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, stamp));
    return stamp;
}

// Local time to the second, then the microseconds within that second. These are padded to six
// digits so that text order follows number order: a stamp of 7000042 ends in "_000042".
QString message_name(qint64 stamp_us)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(stamp_us / 1000);
    return QStringLiteral("status_%1_%2.json")
        .arg(local.toString(QStringLiteral("yyyyMMdd_HHmmss")))
        .arg(stamp_us % 1000000, 6, 10, QLatin1Char('0'));
}

// The inbox's message files, in plain character-code order (UTF-8 bytes sort so).
std::vector<std::string> list_messages(const QString& inbox, QString* error)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The iterator reports through ec instead of throwing, and an error ends the loop.
    for (fs::directory_iterator it(fs_path(inbox), ec), end; !ec && it != end; it.increment(ec)) {
        const std::u8string u8 = it->path().filename().u8string();
        std::string name(u8.begin(), u8.end());
        // Lowercased for the test only, so "A.JSON" counts as a message under its real name. Files
        // still being written end in ".tmp" and are passed over.
        if (QString::fromUtf8(name.data(), qsizetype(name.size())).toLower().endsWith(QLatin1String(".json")))
            names.push_back(std::move(name));
    }
    if (ec) {
        *error = QStringLiteral("không đọc được thư mục %1: %2").arg(native(inbox), error_text(ec));
        // Names gathered before the error are dropped, so a run does not work from a partial
        // listing.
        return {};
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Candidate code (trimmed) -> position of the topmost row holding it.
QHash<QString, int> rows_by_code(const CandidateTable& table, int code_column)
{
    QHash<QString, int> rows;
    rows.reserve(table.row_count());
    for (int p = 0; p < table.row_count(); ++p) {
        const std::string_view v = table.view_at(p, code_column);
        if (v.empty())
            continue;
        const QString code = QString::fromUtf8(v.data(), qsizetype(v.size())).trimmed();
        // Walking down from the top and keeping the first position makes the topmost row win when
        // a code repeats. Blank codes are left out, so an update with a blank code finds no row.
        if (!code.isEmpty() && !rows.contains(code))
            rows.insert(code, p);
    }
    return rows;
}

void log_kept_message(const QString& name, const QString& error)
{
    console_line(QStringLiteral("Lỗi xử lý thư inbox '%1' (giữ lại xử lý sau): %2").arg(name, error));
}

// Deletes a finished message; a failure leaves it for the next run, which sets the
// same values again.
void delete_message(const QString& path, const QString& name)
{
    QFile file(path);
    if (!file.remove())
        log_kept_message(name, QStringLiteral("không xóa được file: %1").arg(file.errorString()));
}

// The outcome decides what happens to the file: Broken keeps it for a later run, NoEffect deletes
// it at once, and Applied deletes it after the table is saved.
enum class MessageOutcome { Broken, NoEffect, Applied };

// Reads one message and applies it to the table; `error` tells why a broken one failed.
MessageOutcome apply_message(const QString& path, CandidateTable& table, const QHash<QString, int>& rows,
                             int& applied, QString& error)
{
    // A link in the inbox would have us read, and then delete, a file outside the share.
    std::error_code ec;
    // symlink_status looks at the entry itself, where status would follow the link. A path that
    // cannot be examined has another type and is refused here too.
    if (fs::symlink_status(fs_path(path), ec).type() != fs::file_type::regular) {
        error = QStringLiteral("không phải một file thường (liên kết hoặc thư mục), không đọc");
        return MessageOutcome::Broken;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return MessageOutcome::Broken;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    ordered_json message;
    try {
        // The bytes must form one complete JSON text; a cut-off message or trailing text throws,
        // and the file is kept.
        message = ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return MessageOutcome::Broken;
    }
    if (!message.is_object()) {
        error = QStringLiteral("nội dung không phải một đối tượng JSON");
        return MessageOutcome::Broken;
    }
    const auto column_it = message.find("column");
    const QString column = column_it == message.end() ? QString() : json_text(*column_it).trimmed();
    const auto updates_it = message.find("updates");
    // A message without "updates" goes on and can still add its column. A blank column name, or
    // "updates" that is not an object, leaves nothing to apply.
    if (column.isEmpty() || (updates_it != message.end() && !updates_it->is_object()))
        return MessageOutcome::NoEffect;

    if (!table.has_column(column))
        table.add_column(column);
    // Looked up after the column may have been added, so the position exists for the cells below.
    const int column_position = table.column_position(column);
    if (updates_it != message.end()) {
        for (const auto& [code, value] : updates_it->items()) {
            const auto row = rows.constFind(QString::fromStdString(code).trimmed());
            // A code without a row is passed over, and the message still counts as Applied.
            if (row == rows.constEnd())
                continue;
            table.set_cell_at(*row, column_position, message_value_text(value));
            // Counts cells written, even when the new value equals the old one.
            ++applied;
        }
    }
    return MessageOutcome::Applied;
}

} // namespace

// ---------------------------------------------------------------- snapshot

PushResult push_snapshot(HostWindow& host, bool force)
{
    const SyncConfig cfg = load_sync_config();
    // force overrides only the auto_push switch; without a complete configuration there is still
    // no push. The empty result means that nothing was due, not that something failed.
    if (!is_configured(cfg) || (!force && !cfg.auto_push))
        return {};
    const QString database = host.db_path();
    if (!QFileInfo(database).isFile())
        return {};
    const MemberFolder member = member_folder(cfg);
    if (!member.error.isEmpty())
        return {false, member.error};
    PushResult result;
    if (!make_folder(member.path, &result.error))
        return result;

    const QString snapshot = QDir(member.path).filePath(QLatin1String(SNAPSHOT_NAME));
    const QString temp = snapshot + QStringLiteral(".tmp");
    // Whatever an interrupted push left under the temporary name goes first: copying over
    // it would write through a link planted there instead of into the member folder.
    std::error_code ec;
    // Removing a name that does not exist leaves ec clear, so only a real obstacle skips the copy.
    fs::remove(fs_path(temp), ec);
    if (!ec)
        fs::copy_file(fs_path(database), fs_path(temp), fs::copy_options::none, ec);
    if (ec) {
        QFile::remove(temp);
        result.error = QStringLiteral("không chép được %1 sang %2: %3").arg(native(database), native(temp), error_text(ec));
        return result;
    }
    // Done before the rename, so the snapshot appears under its final name with its times already
    // set.
    copy_file_times(database, temp);
    // fs::rename replaces an existing snapshot, which QFile::rename would refuse to do. If it
    // fails, the earlier snapshot stays in place.
    fs::rename(fs_path(temp), fs_path(snapshot), ec);
    if (ec) {
        QFile::remove(temp);
        result.error = QStringLiteral("không thay được %1: %2").arg(native(snapshot), error_text(ec));
        return result;
    }
    result.pushed = true;
    return result;
}

// A returned error and a std::exception both end as one console line, so a failed push does not
// interrupt the caller.
void push_after_write(HostWindow& host)
{
    QString error;
    try {
        error = push_snapshot(host, false).error;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty())
        console_line(QStringLiteral("Bỏ qua đẩy snapshot: %1").arg(error));
}

// ---------------------------------------------------------------- inbox

QString message_value_text(const ordered_json& value)
{
    // JSON true is stored as "True", not "true"; other values follow json_text.
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    return json_text(value);
}

InboxRun process_inbox(HostWindow& host)
{
    InboxRun run;
    const SyncConfig cfg = load_sync_config();
    if (!is_configured(cfg))
        return run;
    const MemberFolder member = member_folder(cfg);
    if (!member.error.isEmpty()) {
        run.error = member.error;
        return run;
    }
    const QString inbox = QDir(member.path).filePath(QLatin1String(INBOX_NAME));
    std::error_code ec;
    // A missing inbox is an empty run, not an error.
    if (!fs::is_directory(fs_path(inbox), ec))
        return run;
    const std::vector<std::string> names = list_messages(inbox, &run.error);
    // A failed listing leaves here too, with run.error already filled in.
    if (names.empty())
        return run;

    CandidateTable& table = host.df_main();
    const int code_column = table.column_position(QString::fromUtf8(CODE_COLUMN));
    // Without rows or a code column no update could find its place, yet the messages would count
    // as applied and be deleted. They are reported as waiting instead, and the files stay.
    if (table.row_count() == 0 || code_column < 0) {
        run.waiting = int(names.size());
        run.waiting_reason = table.row_count() == 0
                                 ? QStringLiteral("database chưa có dòng nào")
                                 : QStringLiteral("database chưa có cột '%1' để tìm ứng viên")
                                       .arg(QString::fromUtf8(CODE_COLUMN));
        console_line(QStringLiteral("Chưa áp dụng %1 thư inbox (giữ lại xử lý sau): %2")
                         .arg(QString::number(run.waiting), run.waiting_reason));
        return run;
    }
    // Built once for all messages: applying them adds columns and sets cells but adds no rows, so
    // the positions stay valid.
    const QHash<QString, int> rows = rows_by_code(table, code_column);

    // Applied messages are deleted only once the table holding their values is on disk:
    // a save that fails must not lose the team lead's updates.
    QStringList applied_paths, applied_names;
    // Created before the first message touches the table; the file names follow later, once it is
    // known which messages were applied.
    BatchRecorder batch(table, host.db_path(), BatchKind::SyncInbox, {});
    // Messages run in name order, so when two of them set the same cell the later name wins.
    for (const std::string& raw_name : names) {
        const QString name = QString::fromUtf8(raw_name.data(), qsizetype(raw_name.size()));
        const QString path = QDir(inbox).filePath(name);
        QString error;
        switch (apply_message(path, table, rows, run.applied, error)) {
        case MessageOutcome::Broken:
            log_kept_message(name, error);
            break;
        case MessageOutcome::NoEffect:
            // Nothing from this message went into the table, so its file need not wait for the
            // save.
            delete_message(path, name);
            break;
        case MessageOutcome::Applied:
            applied_paths.append(path);
            applied_names.append(name);
            break;
        }
    }

    // With no cell written the save is skipped and the applied files are still deleted below. When
    // the save fails, the early return keeps them all; each message sets plain values, so applying
    // it again gives the same cells.
    if (run.applied > 0 && !host.save_database(true, &run.save_error)) {
        run.saved = false;
        console_line(QStringLiteral("Chưa lưu được database, giữ lại %1 thư inbox để xử lý lại: %2")
                         .arg(applied_paths.size())
                         .arg(run.save_error));
        return run;
    }
    if (run.applied > 0) {
        // Comes after the save, so a failed save leaves no recorded batch.
        batch.set_files(applied_names);
        batch.record();
    }
    for (int i = 0; i < applied_paths.size(); ++i)
        delete_message(applied_paths[i], applied_names[i]);
    return run;
}

// Turns a run's error into an exception for the caller. A failed save does not throw:
// process_inbox has already printed it, and here it only holds back the progress text.
void process_inbox_at_start(HostWindow& host)
{
    const InboxRun run = process_inbox(host);
    if (!run.error.isEmpty())
        throw std::runtime_error(run.error.toStdString());
    if (run.applied > 0 && run.saved)
        host.set_progress(100, QStringLiteral("Đồng bộ: nhận %1 cập nhật trạng thái").arg(run.applied));
}

// ---------------------------------------------------------------- message writer

QString write_inbox_message(const QString& member_folder, const QString& column, const ordered_json& updates,
                            QString* error)
{
    // Stores the reason if the caller passed an error pointer, and returns the empty path that
    // marks a failure.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    const QString inbox = QDir(member_folder).filePath(QLatin1String(INBOX_NAME));
    QString folder_error;
    if (!make_folder(inbox, &folder_error))
        return fail(folder_error);

    ordered_json message = ordered_json::object();
    message["column"] = to_std(column);
    message["updates"] = updates;
    const std::string text = settings_file::dump(message);

    // The ".tmp" ending hides the unfinished file from list_messages, and creating it in the inbox
    // keeps the later rename within one folder. On a failed return QTemporaryFile removes it.
    QTemporaryFile temp(QDir(inbox).filePath(QStringLiteral("status_XXXXXX.tmp")));
    if (!temp.open())
        return fail(QStringLiteral("không tạo được file tạm trong %1: %2").arg(native(inbox), temp.errorString()));
    const QString temp_path = temp.fileName();
    // A temporary file is private to its writer; the message is for the member's program,
    // which runs under another account, to read.
    temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // A short write counts as a failure, and flush brings out errors that buffering held back.
    if (temp.write(text.data(), qint64(text.size())) != qint64(text.size()) || !temp.flush())
        return fail(QStringLiteral("không ghi được %1: %2").arg(native(temp_path), temp.errorString()));
    temp.close();

    // A rename never replaces an existing message: a name already taken (another writer
    // in the same microsecond) moves on to the next microsecond.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Each call gives a greater stamp, so no attempt repeats a name.
        const QString target = QDir(inbox).filePath(message_name(next_message_stamp()));
        if (QFile::rename(temp_path, target)) {
            // The file now has its final name and must outlive temp, so automatic removal is
            // switched off.
            temp.setAutoRemove(false);
            return target;
        }
        // If the target does not exist, a taken name was not the obstacle and another name would
        // not help.
        if (!QFileInfo::exists(target))
            return fail(QStringLiteral("không đổi tên được %1 thành %2").arg(native(temp_path), native(target)));
    }
    return fail(QStringLiteral("không tìm được tên trống cho thư trong %1").arg(native(inbox)));
}

// ---------------------------------------------------------------- the sync button

namespace {

// The line of the sync's outcome about messages left waiting; empty when none are.
QString waiting_note(const InboxRun& inbox)
{
    // The empty text lets sync_now leave the line out of its message.
    if (inbox.waiting == 0)
        return {};
    return QStringLiteral("Chưa áp dụng %1 thư trong inbox vì %2; thư được giữ lại và sẽ được áp dụng ở lần đồng bộ "
                          "sau.")
        .arg(QString::number(inbox.waiting), inbox.waiting_reason);
}

} // namespace

void sync_now(HostWindow& host)
{
    Prompts& prompts = host.prompts();
    QWidget* parent = host.widget();
    if (!is_configured(load_sync_config())) {
        prompts.information(parent, QStringLiteral("Chưa cấu hình đồng bộ"),
                            QStringLiteral("Chưa khai báo thông tin đồng bộ team.\nVào box CẤU HÌNH -> '🌐 Cấu hình "
                                           "Đồng bộ Team' để khai báo:\nđường dẫn ổ share, tên team, mã user."));
        return;
    }

    host.set_progress(20, QStringLiteral("Đang nhận trạng thái từ team lead"));
    InboxRun inbox;
    // An exception is turned into an ordinary inbox error, so that the push can still run.
    try {
        inbox = process_inbox(host);
    } catch (const std::exception& e) {
        inbox = InboxRun{};
        inbox.error = QString::fromUtf8(e.what());
    }
    // An inbox error goes to the console only; the sync continues and reports zero updates.
    if (!inbox.error.isEmpty()) {
        console_line(QStringLiteral("Lỗi đọc inbox: %1").arg(inbox.error));
        inbox.applied = 0;
    }
    // Stops before the push: the database file lacks the values just received, so a snapshot of it
    // would be out of date.
    if (!inbox.saved) {
        host.set_progress(0);
        report_save_failure(host, inbox.save_error);
        return;
    }

    host.set_progress(70, QStringLiteral("Đang đẩy snapshot lên ổ share"));
    // Forced, so the button pushes even when auto_push is off.
    const PushResult push = push_snapshot(host, true);
    const QString waiting = waiting_note(inbox);
    // The inbox part is finished by now, so the warning gives the number of updates received along
    // with the push error.
    if (!push.error.isEmpty()) {
        host.set_progress(0);
        QString text = QStringLiteral("Đã nhận %1 cập nhật trạng thái, nhưng KHÔNG đẩy được snapshot lên ổ share:\n%2"
                                      "\n\nKiểm tra kết nối mạng LAN/quyền truy cập thư mục share.")
                           .arg(inbox.applied)
                           .arg(push.error);
        if (!waiting.isEmpty())
            text += QStringLiteral("\n\n") + waiting;
        prompts.warning(parent, QStringLiteral("Đồng bộ một phần"), text);
        return;
    }
    host.set_progress(100, QStringLiteral("Đồng bộ xong"));
    QStringList lines{QStringLiteral("- Nhận %1 cập nhật trạng thái từ team lead.").arg(inbox.applied)};
    if (!waiting.isEmpty())
        lines << QStringLiteral("- ") + waiting;
    // pushed can be false without an error, for example when there is no database file to copy.
    lines << QStringLiteral("- %1 snapshot mới nhất lên ổ share.")
                 .arg(push.pushed ? QStringLiteral("Đã đẩy") : QStringLiteral("Không đẩy"));
    prompts.information(parent, QStringLiteral("Đồng bộ hoàn tất"), lines.join(QLatin1Char('\n')));
}

} // namespace dongbo
