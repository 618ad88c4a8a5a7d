/*
 * Keeps the AI service's API key in the secret store and the other AI settings in a JSON file.
 * Reading tries the store first and falls back to a key in the file; saving writes the store and
 * then removes the file's copy. Failures of either are logged to the console, and save_api_key
 * also hands back an error text when it returns false.
 */
#include "ai/ai_key.h"

#include "core/console.h"
#include "platform/secret_store.h"
#include "settings/settings_registry.h"

#include <algorithm>

namespace ai {

namespace {

constexpr int MIN_KEY_LENGTH = 20;
constexpr int MASK_FROM_LENGTH = 13;

QString config_path() { return settings_path(QString::fromLatin1(AI_CONFIG_FILE)); }

// Puts the store back as it was before a save that could not be completed.
void restore_previous(SecretStore& store, const SecretStore::ReadResult& previous)
{
    QString error;
    const QString name = QString::fromLatin1(API_KEY_ENTRY);
    const bool ok = previous.status == SecretStore::Status::Found ? store.write_secret(name, previous.secret, &error)
                                                                  : store.delete_secret(name, &error);
    if (!ok)
        console_line(QStringLiteral("Không khôi phục được API key cũ trong kho bảo mật: %1").arg(error));
}

} // namespace

ordered_json load_ai_config()
{
    // The result is an object in every case, so callers can look up entries without testing its
    // type. A missing file is normal and is not logged.
    const settings_file::ReadResult r = settings_file::read(config_path());
    if (!r.exists)
        return ordered_json::object();
    if (!r.ok) {
        console_line(QStringLiteral("Lỗi đọc cấu hình AI: %1").arg(r.error));
        return ordered_json::object();
    }
    if (!r.value.is_object()) {
        console_line(QStringLiteral("Lỗi đọc cấu hình AI: nội dung không phải đối tượng JSON"));
        return ordered_json::object();
    }
    return r.value;
}

bool save_ai_config(const ordered_json& cfg)
{
    QString error;
    if (settings_file::write(config_path(), cfg, &error))
        return true;
    console_line(QStringLiteral("Lỗi lưu cấu hình AI: %1").arg(error));
    return false;
}

QString get_saved_api_key(SecretStore& store)
{
    const SecretStore::ReadResult stored = store.read_secret(QString::fromLatin1(API_KEY_ENTRY));
    // A stored value of blanks alone counts as no key and falls through to the file.
    if (stored.status == SecretStore::Status::Found && !stored.secret.trimmed().isEmpty())
        return stored.secret.trimmed();
    if (stored.status == SecretStore::Status::Failed)
        console_line(QStringLiteral("Không đọc được API key từ kho bảo mật: %1").arg(stored.error));
    return json_text(load_ai_config(), API_KEY_ENTRY).trimmed();
}

bool save_api_key(SecretStore& store, const QString& key, QString* error)
{
    const QString name = QString::fromLatin1(API_KEY_ENTRY);
    // Read before the write below replaces it, as a rollback needs the old value.
    const SecretStore::ReadResult previous = store.read_secret(name);
    QString store_error;
    // The store comes first: if it fails, the file has not been touched and a key there still
    // works.
    if (!store.write_secret(name, key, &store_error)) {
        console_line(QStringLiteral("Không lưu được API key vào kho bảo mật: %1").arg(store_error));
        if (error)
            *error = store_error;
        return false;
    }

    const settings_file::ReadResult file = settings_file::read(config_path());
    if (!file.exists)
        return true;
    if (!file.ok || !file.value.is_object()) {
        // Rewriting a file that cannot be read would lose whatever else it holds.
        console_line(QStringLiteral("Lỗi đọc cấu hình AI: %1").arg(file.error));
        return true;
    }
    if (!file.value.contains(API_KEY_ENTRY))
        return true;
    // Only the key entry is dropped; the other settings are written back.
    ordered_json cfg = file.value;
    cfg.erase(API_KEY_ENTRY);
    if (save_ai_config(cfg))
        return true;
    // The old plain key is still in the file: keep the store as it was, so the key in
    // force does not change behind a failure message.
    restore_previous(store, previous);
    if (error)
        *error = QStringLiteral("không ghi được %1").arg(config_path());
    return false;
}

QString masked_key(const QString& key)
{
    // A 13-character key shows 6 + 4 characters and hides 3; anything shorter shows none of them.
    if (key.size() < MASK_FROM_LENGTH)
        return QStringLiteral("(đã lưu)");
    return key.left(6) + QStringLiteral("...") + key.right(4);
}

KeyCheck check_api_key(const QString& trimmed_key)
{
    if (trimmed_key.isEmpty())
        return KeyCheck::Empty;
    // Expects a key already trimmed, so a blank found here lies inside it. A key of 19 characters
    // is Invalid, one of 20 without blanks is Ok.
    const bool has_blank = std::any_of(trimmed_key.begin(), trimmed_key.end(), [](QChar c) { return c.isSpace(); });
    if (trimmed_key.size() < MIN_KEY_LENGTH || has_blank)
        return KeyCheck::Invalid;
    return KeyCheck::Ok;
}

} // namespace ai
