#pragma once
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

using ordered_json = nlohmann::ordered_json;

// The one reader and writer of the program's JSON settings files: key order kept,
// UTF-8, 2-space indent, non-ASCII written as is, and writes that go to a temporary
// file in the same folder which then replaces the old file, so a failed write never
// loses the settings that were there.
namespace settings_file {

struct ReadResult {
    bool exists = false; // false: missing file, use the defaults quietly
    bool ok = false;     // exists and parsed
    ordered_json value;
    QString error; // why a file that exists could not be used
};

ReadResult read(const QString& path);
// Creates the folder when missing. On failure gives false and the reason in *error.
bool write(const QString& path, const ordered_json& value, QString* error = nullptr);

// Serialised form as written to disk.
std::string dump(const ordered_json& value);

} // namespace settings_file

// Text helpers for settings values.
inline std::string to_std(const QString& s) { return s.toStdString(); }
inline QString to_q(const std::string& s) { return QString::fromStdString(s); }
// The text of a JSON value as a settings reader wants it: strings as they are, numbers
// and booleans in their JSON form, null and missing as empty.
QString json_text(const ordered_json& value);
QString json_text(const ordered_json& object, const char* key, const QString& fallback = {});
QStringList json_text_list(const ordered_json& value);
