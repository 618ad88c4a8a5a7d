#pragma once
#include "core/settings_file.h"
#include "export/trigger_pairs.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The export tasks kept in export2_sme_config.json: an object whose keys are the task
// names, in the order the tasks are shown and run. Each task names a template, how each
// target cell is computed from candidate rows (an automatic and a manual mapping
// table), numbering, the date stamp column and its timed run.
namespace export2 {

inline constexpr const char* EXPORT_CONFIG_FILE = "export2_sme_config.json";
extern const QString DEFAULT_TASK_NAME;
// Top-level keys of the older single-task file; no task may take one of these names.
extern const QStringList OLDER_LAYOUT_KEYS;
inline constexpr const char* DEFAULT_TEMPLATE_FILE = "THKQTD.xlsm";

// Every task in file order (an empty object when there is nothing usable). An older
// single-task file is converted and written back at once.
ordered_json load_all_configs();
// Writes the whole map, replacing the file. Refuses task names that would make the file
// read as the older layout. False with the reason in *error.
bool save_all_configs(const ordered_json& tasks, QString* error);

bool is_older_layout(const ordered_json& root);
// The one task an older single-task file describes.
ordered_json convert_older_layout(const ordered_json& old);

// The shipped template's full path, "" when it is missing.
QString default_template_path();

// A stored flag read as the older files meant it: false, 0, "" and null are false.
bool json_flag(const ordered_json& object, const char* key);

// Column number (A = 1) and row number of a target cell: one to three letters and a
// row number, each optionally after "$", in either case, blanks at the ends ignored.
struct TargetCell {
    int col = 0;
    int row = 0;
};
std::optional<TargetCell> _parse_cell(const QString& text);

// One row of a mapping table as saved: nothing when its target cell is empty or not a
// valid cell, or its source (text or split spec) is empty. The target cell is kept in
// upper case; `with_condition` adds the trimmed condition column and value.
std::optional<ordered_json> collect_mapping_row(const QString& target_cell, const ordered_json& source,
                                                bool with_condition, const QString& condition_column = {},
                                                const QString& condition_value = {});

// One task as the settings dialog collected it from a tab.
struct TaskDraft {
    QString name;
    QString template_path;
    ordered_json auto_mapping = ordered_json::array();   // rows: target_cell, source, condition_*
    ordered_json manual_mapping = ordered_json::array(); // rows: target_cell, source
    QString timestamp_column;
    bool auto_number = false;
    std::vector<trigger_pairs::TriggerPair> triggers;
    bool partial_trigger = false; // a trigger row had one part only
    QString schedule_time;
};

// The stored form of a task, keys in file order.
ordered_json task_json(const TaskDraft& draft);

// What is wrong with one task, checked in a fixed order; "" when it can be saved.
QString validate_task(const TaskDraft& draft);

// Why a set of tabs cannot be saved: the title and text of the warning.
struct SaveProblem {
    QString title;
    QString text;
};
// Checks the tabs in order (names and templates, repeated names, reserved names, each
// task's own validation) and gives the first problem; `tab_titles` name the tabs.
std::optional<SaveProblem> check_drafts(const std::vector<TaskDraft>& drafts, const QStringList& tab_titles);

} // namespace export2
