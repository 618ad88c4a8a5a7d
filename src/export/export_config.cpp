/*
 * Loads, converts, checks and saves the export tasks, kept as one JSON object with the task name
 * as key. load_all_configs() recognises the older single-task layout by its top-level keys, turns
 * it into a task and saves the result. Because of this, those keys can't be task names, and both
 * check_drafts() and save_all_configs() refuse them. On the editing side, collect_mapping_row()
 * turns table rows into JSON, check_drafts() looks for the first problem in the tabs, and
 * task_json() builds the object to save.
 */
#include "export/export_config.h"

#include "core/console.h"
#include "core/settings_folder.h"
#include "mapping/mapping_engine.h"
#include "settings/settings_registry.h"

#include <QDir>
#include <QFileInfo>

#include <set>

namespace export2 {

// The name a converted older configuration gets, as that layout held one task without a name.
const QString DEFAULT_TASK_NAME = QStringLiteral("Tổng hợp kết quả tuyển dụng line SME");
const QStringList OLDER_LAYOUT_KEYS{QStringLiteral("mapping"), QStringLiteral("data_range"),
                                    QStringLiteral("header_range"), QStringLiteral("signature_range")};

namespace {
QString config_path() { return settings_path(QLatin1String(EXPORT_CONFIG_FILE)); }

// Lists the rows for an error message, in ascending order because a set is sorted: 5 and 6 give
// "[5, 6]".
QString row_list(const std::set<int>& rows)
{
    QStringList parts;
    for (int r : rows)
        parts << QString::number(r);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The distinct row numbers of a collected table's target cells.
std::set<int> target_rows(const ordered_json& rows)
{
    std::set<int> found;
    for (const ordered_json& row : rows)
        if (const auto cell = _parse_cell(json_text(row, "target_cell")))
            found.insert(cell->row);
    return found;
}

// Returns the value with its JSON type kept, so a source stored as an object survives the
// conversion. A missing or null entry becomes an empty text.
ordered_json text_or_empty(const ordered_json& row, const char* key)
{
    const auto it = row.find(key);
    return it == row.end() || it->is_null() ? ordered_json("") : *it;
}
} // namespace

// Reads a flag that may have been stored as another type. Numbers are true unless 0, and texts,
// arrays and objects are true unless empty, so even the text "0" counts as true. A missing key,
// null or a parent that isn't an object gives false.
bool json_flag(const ordered_json& object, const char* key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    if (it == object.end())
        return false;
    const ordered_json& v = *it;
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0;
    if (v.is_string())
        return !v.get<std::string>().empty();
    if (v.is_array() || v.is_object())
        return !v.empty();
    return false;
}

// One of the keys at the top level is enough. In the present layout that level holds task names,
// which is why these words are reserved.
bool is_older_layout(const ordered_json& root)
{
    if (!root.is_object())
        return false;
    for (const QString& key : OLDER_LAYOUT_KEYS)
        if (root.contains(to_std(key)))
            return true;
    return false;
}

ordered_json convert_older_layout(const ordered_json& old)
{
    ordered_json auto_rows = ordered_json::array();
    ordered_json manual_rows = ordered_json::array();
    if (const auto mapping = old.find("mapping"); mapping != old.end() && mapping->is_array()) {
        for (const ordered_json& row : *mapping) {
            // An entry that isn't an object is treated as an empty one, so it still yields a row,
            // with empty texts.
            const ordered_json r = row.is_object() ? row : ordered_json::object();
            // Each old row goes into both tables, because the old layout had a single mapping for
            // the two modes. Only the automatic table takes the condition.
            auto_rows.push_back(ordered_json{{"target_cell", text_or_empty(r, "target_cell")},
                                             {"source", text_or_empty(r, "source")},
                                             {"condition_column", text_or_empty(r, "condition_column")},
                                             {"condition_value", text_or_empty(r, "condition_value")}});
            manual_rows.push_back(ordered_json{{"target_cell", text_or_empty(r, "target_cell")},
                                               {"source", text_or_empty(r, "source")}});
        }
    }
    ordered_json task = ordered_json::object();
    task["template_path"] = to_std(json_text(old, "template_path"));
    task["auto_mapping"] = std::move(auto_rows);
    task["manual_mapping"] = std::move(manual_rows);
    task["timestamp_column"] = "";
    task["auto_number"] = json_flag(old, "auto_number");
    ordered_json tasks = ordered_json::object();
    tasks[to_std(DEFAULT_TASK_NAME)] = std::move(task);
    return tasks;
}

// Returns an empty object when the file is missing, can't be read or doesn't hold an object, so
// callers can loop over the result without checks. Only the read error is written to the console.
ordered_json load_all_configs()
{
    const QString path = config_path();
    const settings_file::ReadResult read = settings_file::read(path);
    if (!read.exists)
        return ordered_json::object();
    if (!read.ok) {
        console_line(QStringLiteral("Lỗi đọc cấu hình export (%1): %2").arg(path, read.error));
        return ordered_json::object();
    }
    if (!read.value.is_object())
        return ordered_json::object();
    if (!is_older_layout(read.value))
        return read.value;
    // The converted tasks are returned even when saving them fails; the file then keeps the older
    // layout and is converted again at the next load. After a successful save the top level holds
    // the task name, so the conversion isn't repeated.
    ordered_json converted = convert_older_layout(read.value);
    QString error;
    if (!save_all_configs(converted, &error))
        console_line(QStringLiteral("Không ghi lại được cấu hình export sau khi migrate: %1").arg(error));
    return converted;
}

bool save_all_configs(const ordered_json& tasks, QString* error)
{
    // One reserved name refuses the whole save and leaves the file untouched. Otherwise the next
    // load would take the file for the older layout and convert it, losing the other tasks.
    for (const auto& [name, task] : tasks.items()) {
        if (OLDER_LAYOUT_KEYS.contains(to_q(name))) {
            if (error)
                *error = QStringLiteral("tên tác vụ '%1' là tên dành riêng").arg(to_q(name));
            return false;
        }
    }
    return settings_file::write(config_path(), tasks, error);
}

// An empty text means the template isn't in the resources folder.
QString default_template_path()
{
    const QString path = QDir(resources_dir()).filePath(QLatin1String(DEFAULT_TEMPLATE_FILE));
    return QFileInfo::exists(path) ? QFileInfo(path).absoluteFilePath() : QString();
}

// The parsed address counts from 0 and TargetCell from 1, so "B7" arrives as column 1, row 6 and
// leaves as column 2, row 7.
std::optional<TargetCell> _parse_cell(const QString& text)
{
    const auto address = mapping_engine::parse_cell_address(QStringView(text).trimmed());
    if (!address)
        return std::nullopt;
    return TargetCell{address->col + 1, address->row + 1};
}

// Turns one line of a mapping table into JSON, or nothing when the line can't be used: the target
// isn't a cell address or the source is empty. A source given as an object is kept unchanged;
// otherwise its trimmed text is stored. A target typed as " b7 " is saved as "B7".
std::optional<ordered_json> collect_mapping_row(const QString& target_cell, const ordered_json& source,
                                                bool with_condition, const QString& condition_column,
                                                const QString& condition_value)
{
    const QString target = target_cell.trimmed();
    if (target.isEmpty() || !_parse_cell(target))
        return std::nullopt;
    ordered_json kept_source;
    if (source.is_object()) {
        kept_source = source;
    } else {
        const QString text = json_text(source).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        kept_source = to_std(text);
    }
    ordered_json row = ordered_json::object();
    row["target_cell"] = to_std(target.toUpper());
    row["source"] = std::move(kept_source);
    // The condition keys are written even when their texts are empty, so automatic rows share one
    // shape; manual rows don't have these keys.
    if (with_condition) {
        row["condition_column"] = to_std(condition_column.trimmed());
        row["condition_value"] = to_std(condition_value.trimmed());
    }
    return row;
}

ordered_json task_json(const TaskDraft& draft)
{
    ordered_json task = ordered_json::object();
    task["template_path"] = to_std(draft.template_path);
    task["auto_mapping"] = draft.auto_mapping;
    task["manual_mapping"] = draft.manual_mapping;
    task["timestamp_column"] = to_std(draft.timestamp_column);
    task["auto_number"] = draft.auto_number;
    task["triggers"] = trigger_pairs::trigger_pairs_json(draft.triggers);
    task["schedule_time"] = to_std(draft.schedule_time);
    return task;
}

// Returns the first problem found, or an empty text when the task can be saved.
QString validate_task(const TaskDraft& draft)
{
    if (draft.auto_mapping.empty() && draft.manual_mapping.empty())
        return QStringLiteral("Hãy khai báo ít nhất 1 dòng cấu hình hợp lệ (tự động hoặc thủ công).");
    const std::pair<const ordered_json*, const char*> tables[] = {{&draft.auto_mapping, "Bảng TỰ ĐỘNG: "},
                                                                  {&draft.manual_mapping, "Bảng THỦ CÔNG: "}};
    for (const auto& [rows, label] : tables) {
        const std::set<int> distinct = target_rows(*rows);
        // Targets B5 and C5 give the single row 5 and pass; B5 and C6 give two rows and are
        // refused. An empty table has no rows and passes too.
        if (distinct.size() > 1)
            return QString::fromUtf8(label)
                   + QStringLiteral("Các Ô đích phải nằm CÙNG 1 DÒNG (đang có nhiều dòng khác nhau: %1).")
                         .arg(row_list(distinct));
    }
    if (draft.partial_trigger)
        return QStringLiteral("Có điều kiện nhận diện chỉ điền 1 trong 2 ô - mỗi điều kiện phải điền ĐỦ cả Cột nhận "
                              "diện và Ký tự nhận diện (hoặc xóa điều kiện đó).");
    const bool has_triggers = !draft.triggers.empty();
    const bool has_time = !draft.schedule_time.isEmpty();
    // True when exactly one of the two is filled in. Both together switch the timed run on, both
    // empty leave it off.
    if (has_triggers != has_time)
        return QStringLiteral("Tự động chạy tác vụ cần ĐỦ cả điều kiện nhận diện (≥1 cặp Cột+Ký tự) VÀ Hẹn giờ chạy - "
                              "hãy điền đủ cả 2 hoặc để trống cả 2.");
    // The timed check starts a task with a list of rows, which selects the manual mapping; without
    // that table each timed run would be refused.
    if (has_triggers && draft.manual_mapping.empty())
        return QStringLiteral("Tự động chạy tác vụ cần cấu hình bảng THỦ CÔNG (mỗi dòng khớp sẽ chạy như 1 dòng đang "
                              "tick) - hãy khai báo bảng thủ công trước.");
    return {};
}

// Goes through the tabs in order and stops at the first problem, so the user sees one message at a
// time. Nothing returned means that all drafts can be saved.
std::optional<SaveProblem> check_drafts(const std::vector<TaskDraft>& drafts, const QStringList& tab_titles)
{
    std::set<QString> seen;
    for (std::size_t i = 0; i < drafts.size(); ++i) {
        const TaskDraft& d = drafts[i];
        // Checked before the duplicate names, so two unnamed tabs are reported as incomplete and
        // not as having the same name.
        if (d.name.isEmpty() || d.template_path.isEmpty())
            return SaveProblem{QStringLiteral("Thiếu thông tin"),
                               QStringLiteral("Tab '%1': thiếu Tên tác vụ hoặc File Excel mẫu.")
                                   .arg(tab_titles.value(qsizetype(i)))};
        // The name is the key in the saved object, so a second task with the same name would
        // replace the first. The comparison is exact: names that differ only in case count as
        // different.
        if (!seen.insert(d.name).second)
            return SaveProblem{QStringLiteral("Trùng tên"),
                               QStringLiteral("Tên tác vụ '%1' bị trùng - mỗi tác vụ cần 1 tên riêng biệt.").arg(d.name)};
        // Such a name would make the file read as the older single-task layout.
        if (OLDER_LAYOUT_KEYS.contains(d.name))
            return SaveProblem{QStringLiteral("Tên không hợp lệ"),
                               QStringLiteral("Tên tác vụ '%1' là tên dành riêng của chương trình (mapping, data_range, "
                                              "header_range, signature_range) - hãy đặt tên khác.")
                                   .arg(d.name)};
        const QString problem = validate_task(d);
        if (!problem.isEmpty())
            return SaveProblem{QStringLiteral("Sai cấu hình"), QStringLiteral("Tác vụ '%1': %2").arg(d.name, problem)};
    }
    return std::nullopt;
}

} // namespace export2
