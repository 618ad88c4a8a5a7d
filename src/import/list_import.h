#pragma once
#include "core/settings_file.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class HostWindow;
namespace xlsx {
class WorkbookReader;
}

// The candidate-list import: one worksheet, one candidate per row, columns taken by
// letter through the list mapping; every non-blank row becomes a new candidate at the
// top of the candidate table, in one block, and the database is saved once.
namespace import2 {

void run_import(HostWindow& host);

struct ListRows {
    bool ok = false;
    QString error;
    QStringList columns;            // the mapped column names, in mapping order
    std::vector<QStringList> rows;  // kept source rows in sheet order, one value per column
};

// Called every 200 source rows with the sheet row number about to be read and the
// progress percentage (10..80).
using RowProgress = std::function<void(int percent, int row_number)>;

// Reads rows from `start_row` (1-based) to the last row of the sheet: the used range
// the sheet records or the last row that really holds a cell, whichever is further
// down. Each row is resolved through every mapping spec; a row whose values are all
// blank is skipped and reading goes on.
//
// Tokens: letters alone (any case, at most three) read that column of the row being
// read; letters followed by a row number read that fixed cell; anything else is empty.
ListRows read_list_rows(xlsx::WorkbookReader& workbook, int sheet, const ordered_json& mapping, int start_row,
                        const RowProgress& progress);

} // namespace import2
