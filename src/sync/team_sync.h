#pragma once
#include "core/settings_file.h"
#include "sync/sync_config.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class HostWindow;

// Team sync over a shared folder. Every file on the share has one writer: this program
// writes the member's snapshot, the team lead's side writes the inbox messages, and this
// program deletes a message only once it has applied (and saved) it.
namespace dongbo {

// The column whose values name a candidate in status messages.
inline constexpr const char* CODE_COLUMN = "Mã hồ sơ";

struct PushResult {
    bool pushed = false; // a new snapshot is in place
    QString error;       // why the push failed (empty when it did not fail)
};
// Copies the database workbook to the member folder as snapshot.xlsx: first under a
// temporary name, then renamed over the old snapshot in one step, so a reader on the
// share sees the previous complete snapshot or the new one, never part of a copy.
// Nothing is pushed when sync is not configured, when `force` is off and so is
// auto_push, or when there is no database workbook file yet.
PushResult push_snapshot(HostWindow& host, bool force);

// The database store's last step after every write: the push, not forced. A failure is
// the console line "Bỏ qua đẩy snapshot: {e}" and never fails the save.
void push_after_write(HostWindow& host);

// What a message whose content can never be applied is renamed to: its name and this.
inline constexpr const char* SET_ASIDE_SUFFIX = ".bad";

struct InboxRun {
    int applied = 0; // candidate cells set
    QString error;   // the share or the inbox could not be reached or listed; nothing applied
    // False when the table was changed but save_database failed: the applied messages
    // stay in the inbox so the next run applies them again.
    bool saved = true;
    QString save_error;
    // Messages left waiting because the table cannot take them yet (no rows, or no code
    // column to find the candidates by), and why; a later run applies them.
    int waiting = 0;
    QString waiting_reason;
};

// What one status message asks for, read from its bytes alone: a column and, for each
// candidate code (trimmed), the text its cell gets (cut to what a cell holds), in no set
// order. For the same key written twice the last one counts. A message that is not JSON,
// nests too deeply, is over input_limits::INBOX_MESSAGE_MAX_BYTES or is not an object is
// Bad, with the reason; one without a column, or with updates that are not an object, has
// no effect.
struct InboxMessage {
    enum class Kind { Update, NoEffect, Bad };
    Kind kind = Kind::Bad;
    QString column;
    std::vector<std::pair<QString, QString>> updates;
    QString error; // why it is Bad
};
InboxMessage read_inbox_message(QByteArrayView bytes);

// The inbox as the worker reads it, with no access to the table: the message files
// (names ending in ".json", in name order), each read and parsed. Nothing when sync is
// not configured or the member has no inbox folder yet.
struct InboxFile {
    QString name;
    // The file could not be read now (a link, a folder, no access): it stays for a
    // later run, which tries it again.
    QString unreadable;
    InboxMessage message;
};
struct InboxRead {
    QString inbox;
    QString error; // the share or the inbox could not be reached or listed
    std::vector<InboxFile> files;
};
InboxRead read_inbox(const SyncConfig& cfg);

// Applies what read_inbox found to the candidate table, on the interface thread: for
// each message, the text of every known candidate code goes to the message's column
// (added as a last column when missing). A message whose content is bad is set aside
// (renamed to "<name>.bad", never read again) with a console line that says why; one
// that could not be read is a console line and stays for a later run; one without
// effect is deleted. When cells were set, the table is saved with refresh and only then
// are the applied messages deleted. A table without rows or without the code column
// leaves every readable message waiting, with a console line that says why.
InboxRun apply_inbox(HostWindow& host, const InboxRead& read);

// Runs the inbox for one window: read_inbox in a worker thread, apply_inbox on the
// interface thread, one run at a time.
class InboxRunner : public QObject {
    Q_OBJECT
public:
    bool running() const { return running_; }
    // Starts a run with the current sync settings; `then` gets its outcome on the
    // interface thread, after which finished() is emitted. False (and nothing started)
    // while a run is going on.
    bool start(HostWindow& host, std::function<void(const InboxRun&)> then);

signals:
    void finished(const dongbo::InboxRun& run);

private:
    bool running_ = false;
};

// The window's inbox runner.
InboxRunner& inbox_runner(HostWindow& host);

// The start-up run's console line when the inbox cannot be read; "%1" is the reason.
inline constexpr const char* START_FAILURE_LINE = "Bỏ qua đọc inbox đồng bộ: %1";

// The start-up run of the inbox, 600 ms after the window is built: silent, except that
// a saved, non-zero count shows on the progress bar and an inbox that cannot be read is
// the console line START_FAILURE_LINE.
void process_inbox_at_start(HostWindow& host);

// The text a status message's value becomes in a cell: a string as it is, a number in
// its decimal form, true and false as "True" and "False", null as the empty text, an
// array or object as its compact JSON.
QString message_value_text(const nlohmann::json& value);

// Writes one status message into member_folder/inbox (made when missing): a temporary
// ".tmp" file, renamed to "status_YYYYMMDD_HHMMSS_ffffff.json" (local time with
// microseconds), so that name order is writing order and the reader never sees a message
// half-written. Gives the message's path; on failure an empty path and the reason in
// *error, with no file left behind. The writer for the team lead's side.
QString write_inbox_message(const QString& member_folder, const QString& column, const ordered_json& updates,
                            QString* error = nullptr);

// The "🔄  Đồng bộ" toolbar button: the inbox, then a forced push, with progress and a
// box that tells the outcome. The inbox is read in a worker, so the box comes later.
void sync_now(HostWindow& host);

} // namespace dongbo
