#pragma once
#include "core/settings_file.h"

#include <QString>
#include <QStringList>

#include <optional>

// Team sync settings (sync_config.json) and the folders they name on the share:
//   share_root/team/user_code/snapshot.xlsx   written by this program only
//   share_root/team/user_code/inbox/          status messages from the team lead
namespace dongbo {

inline constexpr const char* SYNC_CONFIG_FILE = "sync_config.json";
inline constexpr const char* SNAPSHOT_NAME = "snapshot.xlsx";
inline constexpr const char* INBOX_NAME = "inbox";
// The roles a member can pick; stored and shown, nothing acts on them.
extern const QStringList ROLES;

struct SyncConfig {
    QString share_root;
    QString team;
    QString user_code;
    QString role = QStringLiteral("Nhân viên");
    bool auto_push = true; // push the snapshot after every write of the database
    bool operator==(const SyncConfig&) const = default;
};

// A missing file gives the defaults; an unreadable one the defaults and a console line.
// Team, member code and role come back trimmed, the share path as it was typed.
SyncConfig load_sync_config();
// Writes the whole file (a temporary file replaces the old one). On failure a console
// line and false; the old file stays as it was.
bool save_sync_config(const SyncConfig& cfg);
ordered_json sync_config_json(const SyncConfig& cfg);

// Share root (an absolute path, not all blank), team and member code all given.
bool is_configured(const SyncConfig& cfg);

// Why `name` cannot be a team or member folder name: empty, one of \ / : * ? " < > |
// (Windows refuses them), or only dots ("." and ".." lead out of the team folder).
enum class NameProblem { None, Empty, ForbiddenCharacter, OnlyDots };
NameProblem folder_name_problem(const QString& name);

// The first thing wrong with the three texts of the settings dialog, as the warning
// that says it; nothing when they can be used.
struct FieldWarning {
    QString title;
    QString text;
};
std::optional<FieldWarning> validate_sync_fields(const QString& share_root, const QString& team,
                                                 const QString& user_code);

// The member's folder on the share, or an error when the settings name a folder that
// must not be used (a hand-edited file with "..", a slash ...), when the share root is
// not an existing folder (the share is unreachable; it is never made) or when the team,
// member or inbox folder on the share is a symbolic link. Only for a configured sync.
struct MemberFolder {
    QString path;
    QString error;
};
MemberFolder member_folder(const SyncConfig& cfg);

// The settings dialog's connection test: makes member/inbox, writes "ok" to member/.probe
// and deletes it. Gives the member folder, or the reason it failed.
struct ConnectionTest {
    bool ok = false;
    QString user_dir; // native separators, as shown to the user
    QString error;
};
ConnectionTest test_share_connection(const SyncConfig& cfg);

// Creates `folder` with its parents; false and the reason on failure.
bool make_folder(const QString& folder, QString* error);

} // namespace dongbo
