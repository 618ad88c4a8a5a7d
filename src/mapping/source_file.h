#pragma once
#include "mapping/mapping_engine.h"
#include "xlsx/workbook_reader.h"

#include <QString>

#include <memory>

// Recognising the workbook a mapping was written for, and turning its cells into the
// values the mapping engine works on.
namespace mapping_engine {

// The four identification settings of an import; each is trimmed before use and an
// empty one switches its test off (check_value counts only with check_cell).
struct IdentificationCriteria {
    QString file_name;
    QString sheet_name;
    QString check_cell;
    QString check_value;
};

struct SourceCheck {
    bool valid = false;
    // Open on success; the caller reads what it needs and closes it. Null on failure.
    std::unique_ptr<xlsx::WorkbookReader> workbook;
    int sheet = -1; // index of the chosen sheet in workbook->sheets()
    QString message; // why the file was refused; empty on success
};

// Tests in order, the first failure ending the check: file name contains file_name
// (case-insensitive, extension included), the workbook opens, the sheet named
// sheet_name exists (else the first worksheet is taken), check_cell is one cell and
// not blank, and it contains check_value (case-insensitive).
SourceCheck validate_source_file(const QString& path, const IdentificationCriteria& criteria);

// Workbook values as the mapping engine sees them: date-formatted numbers become dates
// (a time of day below 1), whole numbers become whole numbers, error codes their text.
CellValue cell_value_of(const xlsx::Cell& cell, bool date1904);
CellValue cell_value_of(const xlsx::CellRef& cell, bool date1904);

} // namespace mapping_engine
