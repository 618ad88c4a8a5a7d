#pragma once
#include "core/settings_file.h"

#include <QString>

class SecretStore;

// The AI service key: kept in the protected secret store. Older versions kept it in
// plain text as "gemini_api_key" of ai_extract_config.json; that entry is still read
// when the store holds no key, and saving a key removes it.
namespace ai {

inline constexpr const char* API_KEY_ENTRY = "gemini_api_key";
inline constexpr const char* AI_CONFIG_FILE = "ai_extract_config.json";

// ai_extract_config.json as an object; {} when missing, unreadable (console line) or not
// an object.
ordered_json load_ai_config();
// Writes the object; on failure a console line and false.
bool save_ai_config(const ordered_json& cfg);

// The key in force, trimmed: the store's, else the settings file's, else "".
QString get_saved_api_key(SecretStore& store);

// Puts `key` in the store and removes the plain entry from the settings file (other
// entries stay as they were). On failure the key in force before the call stays in
// force and *error says why; nothing is ever written in plain text.
bool save_api_key(SecretStore& store, const QString& key, QString* error = nullptr);

// What the key dialog may show of a stored key: "AIzaSy...wxyz" for keys longer than
// 12 characters, "(đã lưu)" otherwise.
QString masked_key(const QString& key);

enum class KeyCheck { Ok, Empty, Invalid };
// A key the user pasted, trimmed: Empty, Invalid when shorter than 20 characters or
// holding a blank.
KeyCheck check_api_key(const QString& trimmed_key);

} // namespace ai
