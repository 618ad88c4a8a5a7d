#pragma once
#include "core/settings_file.h"
#include "sync/sync_config.h"

#include <QString>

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

struct InboxRun {
    int applied = 0; // candidate cells set
    QString error;   // the inbox could not be listed; nothing was applied
    // False when the table was changed but save_database failed: the applied messages
    // stay in the inbox so the next run applies them again.
    bool saved = true;
    QString save_error;
    // Messages left unread because the table cannot take them yet (no rows, or no code
    // column to find the candidates by), and why; a later run applies them.
    int waiting = 0;
    QString waiting_reason;
};
// Applies the inbox's status messages (files whose name ends in ".json", in name order)
// to the candidate table: for each, the value of every known candidate code goes to the
// message's column (added as a last column when missing). A broken message is a console
// line and stays for a later run; a message without column or with updates that are not
// an object is deleted without effect. When cells were set, the table is saved with
// refresh and only then are the applied messages deleted. A table without rows or without
// the code column leaves every message waiting, with a console line that says why.
InboxRun process_inbox(HostWindow& host);

// The start-up run of the inbox, 600 ms after the window is built: silent, except that
// a saved, non-zero count shows on the progress bar. Throws when the inbox cannot be read
// (the start-up guard turns that into its console line).
void process_inbox_at_start(HostWindow& host);

// The text a status message's value becomes in a cell: a string as it is, a number in
// its decimal form, true and false as "True" and "False", null as the empty text, an
// array or object as its compact JSON.
QString message_value_text(const ordered_json& value);

// Writes one status message into member_folder/inbox (made when missing): a temporary
// ".tmp" file, renamed to "status_YYYYMMDD_HHMMSS_ffffff.json" (local time with
// microseconds), so that name order is writing order and the reader never sees a message
// half-written. Gives the message's path; on failure an empty path and the reason in
// *error, with no file left behind. The writer for the team lead's side.
QString write_inbox_message(const QString& member_folder, const QString& column, const ordered_json& updates,
                            QString* error = nullptr);

// The "🔄  Đồng bộ" toolbar button: the inbox, then a forced push, with progress and a
// box that tells the outcome.
void sync_now(HostWindow& host);

} // namespace dongbo
