#include "sync/team_sync.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "actions/save_report.h"
#include "core/console.h"
#include "core/cell_text.h"
#include "core/fs_path.h"
#include "core/input_limits.h"
#include "core/json_input.h"
#include "journal/import_journal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QTemporaryFile>
#include <QtConcurrent>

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
    do {
        stamp = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, stamp));
    return stamp;
}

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
    for (fs::directory_iterator it(fs_path(inbox), ec), end; !ec && it != end; it.increment(ec)) {
        const std::u8string u8 = it->path().filename().u8string();
        std::string name(u8.begin(), u8.end());
        if (QString::fromUtf8(name.data(), qsizetype(name.size())).toLower().endsWith(QLatin1String(".json")))
            names.push_back(std::move(name));
    }
    if (ec) {
        *error = QStringLiteral("không đọc được thư mục %1: %2").arg(native(inbox), error_text(ec));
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

// Renames a message whose content can never be applied, so that no later run reads it
// again (the listing takes only names ending in ".json"). The rename replaces a file of
// that name left by an earlier one; a link there is replaced, never followed.
void set_aside(const QString& inbox, const QString& name, const QString& why)
{
    const QString bad_name = name + QLatin1String(SET_ASIDE_SUFFIX);
    std::error_code ec;
    fs::rename(fs_path(QDir(inbox).filePath(name)), fs_path(QDir(inbox).filePath(bad_name)), ec);
    if (ec) {
        console_line(QStringLiteral("Thư inbox '%1' hỏng (%2) nhưng không đổi tên được thành '%3': %4")
                         .arg(name, why, bad_name, error_text(ec)));
        return;
    }
    console_line(QStringLiteral("Bỏ qua thư inbox '%1' (đã đổi tên thành '%2'): %3").arg(name, bad_name, why));
}

// The bytes of one message file, or why it is refused: `unreadable` for a reason that
// may pass (the file reads later), `too_big` for one over the size limit, found before
// the file is read.
QByteArray read_message_file(const QString& path, QString& unreadable, QString& too_big)
{
    // A link in the inbox would have us read, and then delete, a file outside the share.
    std::error_code ec;
    if (fs::symlink_status(fs_path(path), ec).type() != fs::file_type::regular) {
        unreadable = QStringLiteral("không phải một file thường (liên kết hoặc thư mục), không đọc");
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        unreadable = file.errorString();
        return {};
    }
    const auto too_big_text = [](qint64 size) {
        return QStringLiteral("thư quá lớn (%1 byte, tối đa %2 byte)")
            .arg(size)
            .arg(input_limits::INBOX_MESSAGE_MAX_BYTES);
    };
    if (file.size() > input_limits::INBOX_MESSAGE_MAX_BYTES) {
        too_big = too_big_text(file.size());
        return {};
    }
    // Read in pieces: asking for the limit at once would set that much memory aside for
    // every message. One byte past the limit is enough to know a file that grew since is
    // too big.
    QByteArray bytes;
    bytes.reserve(file.size());
    while (bytes.size() <= input_limits::INBOX_MESSAGE_MAX_BYTES) {
        const QByteArray piece = file.read(64 * 1024);
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        unreadable = file.errorString();
        return {};
    }
    if (bytes.size() > input_limits::INBOX_MESSAGE_MAX_BYTES) {
        too_big = too_big_text(file.size());
        return {};
    }
    return bytes;
}

} // namespace

// ---------------------------------------------------------------- snapshot

PushResult push_snapshot(HostWindow& host, bool force)
{
    const SyncConfig cfg = load_sync_config();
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
    fs::remove(fs_path(temp), ec);
    if (!ec)
        fs::copy_file(fs_path(database), fs_path(temp), fs::copy_options::none, ec);
    if (ec) {
        QFile::remove(temp);
        result.error = QStringLiteral("không chép được %1 sang %2: %3").arg(native(database), native(temp), error_text(ec));
        return result;
    }
    copy_file_times(database, temp);
    fs::rename(fs_path(temp), fs_path(snapshot), ec);
    if (ec) {
        QFile::remove(temp);
        result.error = QStringLiteral("không thay được %1: %2").arg(native(snapshot), error_text(ec));
        return result;
    }
    result.pushed = true;
    return result;
}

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

namespace {

// A string as it is, null as the empty text, anything else as its compact JSON.
QString json_value_text(const nlohmann::json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string&>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

} // namespace

QString message_value_text(const nlohmann::json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    return json_value_text(value);
}

InboxMessage read_inbox_message(QByteArrayView bytes)
{
    InboxMessage message;
    // Unordered: a message may set tens of thousands of codes, and the order-keeping form
    // compares each new key with every earlier one.
    json_input::Parsed<nlohmann::json> parsed =
        json_input::parse_unordered(bytes, input_limits::INBOX_MESSAGE_MAX_BYTES);
    if (!parsed.ok) {
        message.error = parsed.error;
        return message;
    }
    nlohmann::json& root = parsed.value;
    if (!root.is_object()) {
        message.error = QStringLiteral("nội dung không phải một đối tượng JSON");
        return message;
    }
    const auto column_it = root.find("column");
    const QString column =
        column_it == root.end() ? QString() : cut_to_cell_limit(json_value_text(*column_it).trimmed());
    const auto updates_it = root.find("updates");
    if (column.isEmpty() || (updates_it != root.end() && !updates_it->is_object())) {
        message.kind = InboxMessage::Kind::NoEffect;
        return message;
    }
    message.kind = InboxMessage::Kind::Update;
    message.column = column;
    if (updates_it != root.end()) {
        // Each update leaves the parsed value as it is taken, so a large message is held
        // once, not twice.
        auto& updates = updates_it->get_ref<nlohmann::json::object_t&>();
        message.updates.reserve(updates.size());
        for (auto it = updates.begin(); it != updates.end(); it = updates.erase(it))
            message.updates.emplace_back(QString::fromStdString(it->first).trimmed(),
                                         cut_to_cell_limit(message_value_text(it->second)));
    }
    return message;
}

InboxRead read_inbox(const SyncConfig& cfg)
{
    InboxRead read;
    if (!is_configured(cfg))
        return read;
    const MemberFolder member = member_folder(cfg);
    if (!member.error.isEmpty()) {
        read.error = member.error;
        return read;
    }
    read.inbox = QDir(member.path).filePath(QLatin1String(INBOX_NAME));
    std::error_code ec;
    if (!fs::is_directory(fs_path(read.inbox), ec))
        return read;
    for (const std::string& raw_name : list_messages(read.inbox, &read.error)) {
        InboxFile file;
        file.name = QString::fromUtf8(raw_name.data(), qsizetype(raw_name.size()));
        QString too_big;
        const QByteArray bytes = read_message_file(QDir(read.inbox).filePath(file.name), file.unreadable, too_big);
        if (!too_big.isEmpty())
            file.message.error = too_big;
        else if (file.unreadable.isEmpty())
            file.message = read_inbox_message(bytes);
        read.files.push_back(std::move(file));
    }
    return read;
}

namespace {

bool is_bad(const InboxFile& file)
{
    return file.unreadable.isEmpty() && file.message.kind == InboxMessage::Kind::Bad;
}

// Why the table cannot take messages yet; empty when it can.
QString why_table_waits(const CandidateTable& table, int code_column)
{
    if (table.row_count() == 0)
        return QStringLiteral("database chưa có dòng nào");
    if (code_column < 0)
        return QStringLiteral("database chưa có cột '%1' để tìm ứng viên").arg(QString::fromUtf8(CODE_COLUMN));
    return {};
}

// Sets the message's cells; the count of cells set.
int apply_message(const InboxMessage& message, CandidateTable& table, const QHash<QString, int>& rows)
{
    if (!table.has_column(message.column))
        table.add_column(message.column);
    const int column_position = table.column_position(message.column);
    int applied = 0;
    for (const auto& [code, text] : message.updates) {
        const auto row = rows.constFind(code);
        if (row == rows.constEnd())
            continue;
        table.set_cell_at(*row, column_position, text);
        ++applied;
    }
    return applied;
}

} // namespace

InboxRun apply_inbox(HostWindow& host, const InboxRead& read)
{
    InboxRun run;
    run.error = read.error;
    if (!run.error.isEmpty() || read.files.empty())
        return run;

    // Content that is bad now is bad for good: set aside whether or not the table can
    // take messages.
    for (const InboxFile& file : read.files)
        if (is_bad(file))
            set_aside(read.inbox, file.name, file.message.error);

    CandidateTable& table = host.df_main();
    const int code_column = table.column_position(QString::fromUtf8(CODE_COLUMN));
    run.waiting_reason = why_table_waits(table, code_column);
    if (!run.waiting_reason.isEmpty()) {
        run.waiting = int(std::count_if(read.files.begin(), read.files.end(),
                                        [](const InboxFile& file) { return !is_bad(file); }));
        if (run.waiting > 0)
            console_line(QStringLiteral("Chưa áp dụng %1 thư inbox (giữ lại xử lý sau): %2")
                             .arg(QString::number(run.waiting), run.waiting_reason));
        else
            run.waiting_reason.clear();
        return run;
    }
    const QHash<QString, int> rows = rows_by_code(table, code_column);

    // Applied messages are deleted only once the table holding their values is on disk:
    // a save that fails must not lose the team lead's updates.
    QStringList applied_paths, applied_names;
    BatchRecorder batch(table, host.db_path(), BatchKind::SyncInbox, {});
    for (const InboxFile& file : read.files) {
        const QString path = QDir(read.inbox).filePath(file.name);
        if (!file.unreadable.isEmpty()) {
            log_kept_message(file.name, file.unreadable);
            continue;
        }
        switch (file.message.kind) {
        case InboxMessage::Kind::Bad:
            break;
        case InboxMessage::Kind::NoEffect:
            delete_message(path, file.name);
            break;
        case InboxMessage::Kind::Update:
            run.applied += apply_message(file.message, table, rows);
            applied_paths.append(path);
            applied_names.append(file.name);
            break;
        }
    }

    if (run.applied > 0 && !host.save_database(true, &run.save_error)) {
        run.saved = false;
        console_line(QStringLiteral("Chưa lưu được database, giữ lại %1 thư inbox để xử lý lại: %2")
                         .arg(applied_paths.size())
                         .arg(run.save_error));
        return run;
    }
    if (run.applied > 0) {
        batch.set_files(applied_names);
        batch.record();
    }
    for (int i = 0; i < applied_paths.size(); ++i)
        delete_message(applied_paths[i], applied_names[i]);
    return run;
}

bool InboxRunner::start(HostWindow& host, std::function<void(const InboxRun&)> then)
{
    if (running_)
        return false;
    running_ = true;
    // The watcher belongs to this runner, which the window owns: a run that ends after the
    // window has gone applies nothing. The worker gets its own copy of the settings.
    auto* watcher = new QFutureWatcher<InboxRead>(this);
    connect(watcher, &QFutureWatcher<InboxRead>::finished, this, [this, watcher, &host, then = std::move(then)] {
        watcher->deleteLater();
        InboxRun run;
        try {
            run = apply_inbox(host, watcher->result());
        } catch (const std::exception& e) {
            run = InboxRun{};
            run.error = QString::fromUtf8(e.what());
        }
        running_ = false;
        then(run);
        emit finished(run);
    });
    watcher->setFuture(QtConcurrent::run([cfg = load_sync_config()] {
        try {
            return read_inbox(cfg);
        } catch (const std::exception& e) {
            InboxRead read;
            read.error = QString::fromUtf8(e.what());
            return read;
        }
    }));
    return true;
}

InboxRunner& inbox_runner(HostWindow& host) { return host.feature_state().get<InboxRunner>(); }

void process_inbox_at_start(HostWindow& host)
{
    inbox_runner(host).start(host, [&host](const InboxRun& run) {
        if (!run.error.isEmpty())
            console_line(QString::fromUtf8(START_FAILURE_LINE).arg(run.error));
        else if (run.applied > 0 && run.saved)
            host.set_progress(100, QStringLiteral("Đồng bộ: nhận %1 cập nhật trạng thái").arg(run.applied));
    });
}

// ---------------------------------------------------------------- message writer

QString write_inbox_message(const QString& member_folder, const QString& column, const ordered_json& updates,
                            QString* error)
{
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

    QTemporaryFile temp(QDir(inbox).filePath(QStringLiteral("status_XXXXXX.tmp")));
    if (!temp.open())
        return fail(QStringLiteral("không tạo được file tạm trong %1: %2").arg(native(inbox), temp.errorString()));
    const QString temp_path = temp.fileName();
    // A temporary file is private to its writer; the message is for the member's program,
    // which runs under another account, to read.
    temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (temp.write(text.data(), qint64(text.size())) != qint64(text.size()) || !temp.flush())
        return fail(QStringLiteral("không ghi được %1: %2").arg(native(temp_path), temp.errorString()));
    temp.close();

    // A rename never replaces an existing message: a name already taken (another writer
    // in the same microsecond) moves on to the next microsecond.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString target = QDir(inbox).filePath(message_name(next_message_stamp()));
        if (QFile::rename(temp_path, target)) {
            temp.setAutoRemove(false);
            return target;
        }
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
    if (inbox.waiting == 0)
        return {};
    return QStringLiteral("Chưa áp dụng %1 thư trong inbox vì %2; thư được giữ lại và sẽ được áp dụng ở lần đồng bộ "
                          "sau.")
        .arg(QString::number(inbox.waiting), inbox.waiting_reason);
}

} // namespace

namespace {

// The box that ends the sync button's run: what the inbox gave, then the forced push.
void finish_sync(HostWindow& host, InboxRun inbox)
{
    Prompts& prompts = host.prompts();
    QWidget* parent = host.widget();
    if (!inbox.error.isEmpty()) {
        console_line(QStringLiteral("Lỗi đọc inbox: %1").arg(inbox.error));
        inbox.applied = 0;
    }
    if (!inbox.saved) {
        host.set_progress(0);
        report_save_failure(host, inbox.save_error);
        return;
    }

    host.set_progress(70, QStringLiteral("Đang đẩy snapshot lên ổ share"));
    // This runs from the event loop, where nothing would catch a failure: it is told in
    // the box like any other failed push.
    PushResult push;
    try {
        push = push_snapshot(host, true);
    } catch (const std::exception& e) {
        push.error = QString::fromUtf8(e.what());
    }
    const QString waiting = waiting_note(inbox);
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
    lines << QStringLiteral("- %1 snapshot mới nhất lên ổ share.")
                 .arg(push.pushed ? QStringLiteral("Đã đẩy") : QStringLiteral("Không đẩy"));
    prompts.information(parent, QStringLiteral("Đồng bộ hoàn tất"), lines.join(QLatin1Char('\n')));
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
    InboxRunner& runner = inbox_runner(host);
    if (runner.running()) {
        prompts.information(parent, QStringLiteral("Đang đồng bộ"),
                            QStringLiteral("Đang nhận trạng thái từ team lead. Đợi xong rồi bấm Đồng bộ lại."));
        return;
    }
    host.set_progress(20, QStringLiteral("Đang nhận trạng thái từ team lead"));
    runner.start(host, [&host](const InboxRun& run) { finish_sync(host, run); });
}

} // namespace dongbo
