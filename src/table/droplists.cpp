/*
 * Reads, resolves, checks and writes the droplist settings kept in one JSON file. The same file
 * has two readings: load_droplist_columns reduces it to column -> values for lookups, while
 * load_droplist_sets_config keeps the sets and assignments as stored, so that editing loses
 * nothing that is incomplete. Saving goes the other way through droplist_sets_json. Neither
 * cleaning nor checking happens on save, so callers run clean_droplist_values and
 * droplist_sets_error beforehand.
 */
#include "table/droplists.h"

#include "core/console.h"
#include "settings/settings_registry.h"

namespace {
QString droplists_file() { return settings_path(QStringLiteral("column_droplists.json")); }
} // namespace

DroplistColumns resolve_droplist_columns(const ordered_json& settings)
{
    DroplistColumns out;
    if (!settings.is_object())
        return out;
    const auto sets = settings.find("sets");
    if (sets == settings.end())
        return out;
    QHash<QString, QStringList> by_name;
    if (sets->is_array()) {
        for (const auto& entry : *sets) {
            if (!entry.is_object())
                continue;
            const auto values_it = entry.find("values");
            const QStringList values = values_it == entry.end() ? QStringList() : json_text_list(*values_it);
            // A droplist without values is not recorded, so it cannot replace an earlier one of
            // the same name that has some.
            if (!values.isEmpty())
                by_name.insert(json_text(entry, "name"), values);
        }
    }
    const auto map = settings.find("column_map");
    if (map == settings.end() || !map->is_object())
        return out;
    for (auto it = map->begin(); it != map->end(); ++it) {
        // An assignment to a name that is not in by_name is dropped, which leaves that column
        // without an entry.
        const auto found = by_name.constFind(json_text(it.value()));
        if (found != by_name.constEnd())
            out.insert(QString::fromStdString(it.key()), *found);
    }
    return out;
}

DroplistColumns load_droplist_columns()
{
    const settings_file::ReadResult r = settings_file::read(droplists_file());
    // A missing file is an ordinary state and gives no console line; only a failed read is
    // reported.
    if (!r.exists)
        return {};
    if (!r.ok) {
        console_line(QStringLiteral("Không đọc được cấu hình droplist, bỏ qua: %1").arg(r.error));
        return {};
    }
    return resolve_droplist_columns(r.value);
}

DroplistSetsConfig load_droplist_sets_config()
{
    DroplistSetsConfig out;
    const settings_file::ReadResult r = settings_file::read(droplists_file());
    if (!r.exists)
        return out;
    if (!r.ok) {
        console_line(QStringLiteral("Lỗi đọc cấu hình Data droplist: %1").arg(r.error));
        return out;
    }
    if (!r.value.is_object())
        return out;
    const auto sets = r.value.find("sets");
    if (sets == r.value.end())
        return out;
    if (sets->is_array()) {
        for (const auto& entry : *sets) {
            if (!entry.is_object())
                continue;
            // Unlike the resolving loader, entries without values and entries with repeated names
            // are kept here.
            const auto values = entry.find("values");
            out.sets.push_back({json_text(entry, "name"), values == entry.end() ? QStringList() : json_text_list(*values)});
        }
    }
    const auto map = r.value.find("column_map");
    if (map != r.value.end() && map->is_object())
        for (auto it = map->begin(); it != map->end(); ++it)
            out.column_map.emplace_back(QString::fromStdString(it.key()), json_text(it.value()));
    return out;
}

ordered_json droplist_sets_json(const DroplistSetsConfig& settings)
{
    ordered_json sets = ordered_json::array();
    for (const DroplistSet& s : settings.sets) {
        ordered_json values = ordered_json::array();
        for (const QString& v : s.values)
            values.push_back(v.toStdString());
        sets.push_back({{"name", s.name.toStdString()}, {"values", std::move(values)}});
    }
    ordered_json map = ordered_json::object();
    // Assigning by key means that a column listed twice ends up with its last droplist name.
    for (const auto& [column, name] : settings.column_map)
        map[column.toStdString()] = name.toStdString();
    ordered_json out = ordered_json::object();
    out["sets"] = std::move(sets);
    out["column_map"] = std::move(map);
    return out;
}

bool save_droplist_sets_config(const DroplistSetsConfig& settings)
{
    QString error;
    if (!settings_file::write(droplists_file(), droplist_sets_json(settings), &error)) {
        console_line(QStringLiteral("Lỗi lưu cấu hình Data droplist: %1").arg(error));
        return false;
    }
    return true;
}

QStringList clean_droplist_values(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines) {
        const QString value = line.trimmed();
        // The comparison is exact: "Nam" and "nam" both stay, while a second "Nam" is dropped.
        if (!value.isEmpty() && !out.contains(value))
            out.append(value);
    }
    return out;
}

std::optional<QString> droplist_sets_error(const std::vector<DroplistSet>& sets)
{
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const DroplistSet& s = sets[i];
        if (s.name.isEmpty())
            return QStringLiteral("Lỗi ở '(chưa đặt tên)': Tiêu đề không được để trống.");
        if (s.values.isEmpty())
            return QStringLiteral("Lỗi ở '%1': Phải nhập ít nhất 1 giá trị (mỗi dòng 1 giá trị).").arg(s.name);
        // Only earlier droplists are compared, so of two equal names the later one is reported,
        // spelled as it was typed there. With "Tỉnh" and "TỈNH" the message names "TỈNH".
        for (std::size_t k = 0; k < i; ++k)
            if (sets[k].name.compare(s.name, Qt::CaseInsensitive) == 0)
                return QStringLiteral("Tên '%1' bị trùng - mỗi Data droplist phải có tên riêng.").arg(s.name);
    }
    return std::nullopt;
}
