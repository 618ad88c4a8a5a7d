#pragma once
#include "core/settings_file.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// Droplists: named lists of values ("Data droplist") that columns of the grid use as
// the choices of their cell editor. Kept in column_droplists.json as
// {"sets": [{"name", "values"}], "column_map": {column: droplist name}}.

// The first choice of every column in the droplist dialog: free typing.
inline constexpr const char* NO_DROPLIST_LABEL = "— Không dùng —";

// Column name -> the values of its droplist, only for columns whose droplist exists
// and has values.
using DroplistColumns = QHash<QString, QStringList>;

// Resolves a settings object. A file without "sets" (the older flat form, column ->
// values) counts as empty. A later droplist of the same name replaces an earlier one.
DroplistColumns resolve_droplist_columns(const ordered_json& settings);

// The resolved droplists of column_droplists.json; empty when missing or unreadable
// (console line).
DroplistColumns load_droplist_columns();

struct DroplistSet {
    QString name;
    QStringList values;
};

struct DroplistSetsConfig {
    std::vector<DroplistSet> sets;
    std::vector<std::pair<QString, QString>> column_map; // column -> droplist name, file order
};

// The settings as the dialog edits them: no sets and no assignments when the file is
// missing, in the older form or unreadable (console line for the last).
DroplistSetsConfig load_droplist_sets_config();
// Writes the settings; false (console line) when the write failed.
bool save_droplist_sets_config(const DroplistSetsConfig& settings);
ordered_json droplist_sets_json(const DroplistSetsConfig& settings);

// The values of a droplist from the lines the user typed: trimmed, empty lines and
// repeats dropped, order kept.
QStringList clean_droplist_values(const QStringList& lines);

// The first reason the droplists cannot be saved, checking each droplist in order:
// an empty name, no values, a name already used (letter case ignored). The sets
// are expected cleaned (trimmed names, cleaned values).
std::optional<QString> droplist_sets_error(const std::vector<DroplistSet>& sets);
