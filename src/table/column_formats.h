#pragma once
#include "core/settings_file.h"
#include "xlsx/table_writer.h"

#include <QStringList>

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
