/*
 * Loads, saves and interprets the settings that tell the Excel imports which file to accept and
 * which cells feed which column. Loading always gives an object with every default key present,
 * but doesn't check the types of the values read. That is left to the accessor functions, which
 * replace unusable values when asked, and saving goes through the same accessors so the written
 * file holds cleaned-up values.
 */
#include "import/mapping_config.h"

#include "core/console.h"
#include "settings/settings_registry.h"

#include <algorithm>
#include <cmath>

namespace import_mapping {

namespace {

constexpr int DEFAULT_START_ROW = 2;

const char* const IDENTIFICATION_KEYS[] = {"file_name", "sheet_name", "check_cell", "check_value"};

// Static, so that mapping_of can return a reference to it that stays valid after the call.
const ordered_json& empty_object()
{
    static const ordered_json empty = ordered_json::object();
    return empty;
}

} // namespace

QString config_path(MappingKind kind)
{
    return settings_path(kind == MappingKind::Cv ? QStringLiteral("import_cv_mapping.json")
                                                 : QStringLiteral("import_list_mapping.json"));
}

ordered_json default_config(MappingKind kind)
{
    ordered_json config = ordered_json::object();
    config["file_name"] = "";
    config["sheet_name"] = kind == MappingKind::List ? "DATA" : "";
    config["check_cell"] = "";
    config["check_value"] = "";
    if (kind == MappingKind::List)
        config["start_row"] = DEFAULT_START_ROW;
    config["mapping"] = ordered_json::object();
    return config;
}

ordered_json load(MappingKind kind)
{
    const QString path = config_path(kind);
    const settings_file::ReadResult read = settings_file::read(path);
    if (!read.exists)
        return default_config(kind);
    QString error = read.error;
    // A file that parses but holds, say, an array at the top is treated like an unreadable one,
    // since the key merge below needs an object.
    if (read.ok && !read.value.is_object())
        error = QStringLiteral("nội dung không phải một đối tượng JSON");
    if (!error.isEmpty()) {
        const QString what = kind == MappingKind::Cv ? QStringLiteral("Lỗi đọc cấu hình import (%1): %2")
                                                     : QStringLiteral("Lỗi đọc cấu hình import danh sách (%1): %2");
        console_line(what.arg(path, error));
        return default_config(kind);
    }
    ordered_json config = read.value;
    const ordered_json defaults = default_config(kind);
    // Only absent keys are filled; a present key with a value of the wrong type stays as it was
    // read.
    for (const auto& [key, value] : defaults.items())
        if (!config.contains(key))
            config[key] = value;
    return config;
}

bool save(MappingKind kind, const ordered_json& config, QString* error)
{
    ordered_json out = ordered_json::object();
    for (const char* key : IDENTIFICATION_KEYS)
        out[key] = to_std(json_text(config, key));
    // Written in normalised form: a start row held as "7.9" is saved as the number 7.
    if (kind == MappingKind::List)
        out["start_row"] = start_row_of(config);
    out["mapping"] = mapping_of(config);
    return settings_file::write(config_path(kind), out, error);
}

mapping_engine::IdentificationCriteria identification_criteria(const ordered_json& config)
{
    return {json_text(config, "file_name").trimmed(), json_text(config, "sheet_name").trimmed(),
            json_text(config, "check_cell").trimmed(), json_text(config, "check_value").trimmed()};
}

int start_row_of(const ordered_json& config)
{
    constexpr double LAST_SHEET_ROW = 1048576;
    const auto it = config.find("start_row");
    if (it == config.end())
        return DEFAULT_START_ROW;
    // Stays 0 for a boolean, null or unparsable text, and 0 leads to the default below.
    double row = 0;
    if (it->is_number())
        row = it->get<double>();
    else if (it->is_string())
        row = json_text(*it).trimmed().toDouble();
    // Truncated before the test, so 5.8 gives 5 while 0.5 becomes 0 and counts as the default 2.
    row = std::trunc(row);
    if (!(row >= 1)) // also NaN
        return DEFAULT_START_ROW;
    // Clamped while still a double, because converting a value beyond the int range would be
    // undefined.
    return int(std::min(row, LAST_SHEET_ROW));
}

// The result may point into `config`, so don't pass a temporary and keep the reference.
const ordered_json& mapping_of(const ordered_json& config)
{
    const auto it = config.find("mapping");
    return it != config.end() && it->is_object() ? *it : empty_object();
}

} // namespace import_mapping
