#pragma once
#include <QString>

#include <optional>
#include <vector>

class CandidateTable;

// The project's own streaming writer of the database workbook: sheet XML generated
// straight into a fast deflate stream, shared strings from the table's string pool,
// the small fixed parts from templates. One write gives the finished workbook, column
// formats included.
namespace xlsx {

// Look of one column in the written workbook. Colours are six hex digits (a leading
// '#' and lower case are accepted), empty when unset; align is "left", "center",
// "right" or empty. Anything else counts as unset.
struct ColumnStyle {
    bool bold = false;
    QString color;
    QString bg;
    QString align;
};

struct TableWriteOptions {
    bool reverse_rows = true; // the database stores the table's last row first
    // One entry per table column (or empty for no formats). Formats are applied only
    // when at least one is set and the table has rows.
    std::vector<std::optional<ColumnStyle>> column_styles;
    int deflate_level = 1;
    // The creation stamp the core properties keep, as the replaced workbook recorded it
    // (read_created_stamp); empty or not a W3C date-time gives the time of writing.
    QString created;
};

// Writes sheet "Sheet1": row 1 the column names (bold, centred, top-aligned, thin
// border on four sides), then every row as text cells. An empty table gives one empty
// sheet. The file is flushed to disk before the call returns. False with *error set on
// failure ("không ghi được file …"); `path` is then left as it was.
bool write_table_workbook(const QString& path, const CandidateTable& table, const TableWriteOptions& options,
                          QString* error);

} // namespace xlsx
