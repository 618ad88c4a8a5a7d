#pragma once
#include "core/settings_file.h"
#include "mapping/source_file.h"

#include <QString>

// The two mapping settings files of the Excel imports. Both hold the four file
// identification texts and `mapping` (candidate-table column -> mapping spec, in table
// column order); the list file adds `start_row`. Loading fills every missing key with
// its default and keeps unknown keys as read; saving writes exactly the known keys.
// Settings are read again whenever they are needed.

enum class MappingKind { Cv, List };

namespace import_mapping {

QString config_path(MappingKind kind);
ordered_json default_config(MappingKind kind);
// A missing file gives the defaults quietly; an unreadable one the defaults and a
// console line.
ordered_json load(MappingKind kind);
// Writes through a temporary file, so a failed save leaves the old file intact.
bool save(MappingKind kind, const ordered_json& config, QString* error);

mapping_engine::IdentificationCriteria identification_criteria(const ordered_json& config);
// The first source row holding data; a missing, zero or negative value counts as 2.
int start_row_of(const ordered_json& config);
// The `mapping` object (an empty object when the file holds something else).
const ordered_json& mapping_of(const ordered_json& config);

} // namespace import_mapping

// CV forms: import_cv_mapping.json.
namespace cauhinh1 {
inline ordered_json load_mapping_config() { return import_mapping::load(MappingKind::Cv); }
inline bool save_mapping_config(const ordered_json& config, QString* error)
{
    return import_mapping::save(MappingKind::Cv, config, error);
}
} // namespace cauhinh1

// Candidate lists: import_list_mapping.json.
namespace cauhinh8 {
inline ordered_json load_mapping_config() { return import_mapping::load(MappingKind::List); }
inline bool save_mapping_config(const ordered_json& config, QString* error)
{
    return import_mapping::save(MappingKind::List, config, error);
}
} // namespace cauhinh8
