#pragma once
#include "core/settings_file.h"
#include "xlsx/table_writer.h"

#include <QStringList>
#include <Qt>

#include <optional>
#include <vector>

// Column formats: column name -> {"bold", "color", "bg", "align"}, kept in
// column_formats.json in the order the user made them. Formats of columns that no
// longer exist stay, and come back into effect when such a column is added again.
using ColumnFormats = ordered_json;

// The map in column_formats.json; empty when missing or unreadable (console line).
ColumnFormats load_column_formats();
// Writes the whole map; a failure only writes a console line. True when written.
bool save_column_formats(const ColumnFormats& formats);

// The workbook look of each of `columns` (nullopt where the column has no format).
std::vector<std::optional<xlsx::ColumnStyle>> column_styles_for(const ColumnFormats& formats,
                                                                const QStringList& columns);

// How a grid item of a formatted column looks. Colours are the texts of the file
// (the caller checks they name a colour); `alignment` is empty for the default.
struct ItemFormat {
    bool bold = false;
    QString color;
    QString bg;
    std::optional<Qt::Alignment> alignment;
};

// The item look of `column`; nullopt when the column has no format object.
std::optional<ItemFormat> item_format_for(const ColumnFormats& formats, const QString& column);

// True when the column's format has "bold" true.
bool column_is_bold(const ColumnFormats& formats, const QString& column);

// The column's format object, made empty first when the column has none.
ordered_json& column_format_entry(ColumnFormats& formats, const QString& column);

// Removes the column's format; true when there was one.
bool remove_column_format(ColumnFormats& formats, const QString& column);

// Gives `from`'s format to `to` (replacing whatever `to` had); true when `from` had one.
bool move_column_format(ColumnFormats& formats, const QString& from, const QString& to);
