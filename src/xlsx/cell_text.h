#pragma once
#include "xlsx/workbook_reader.h"

#include <QString>
#include <string>

// How a workbook cell becomes a text of the candidate table:
//   text -> as is; whole number -> its digits ("2023", "-5"); other number -> shortest
//   round-trip decimal, exponent form below 0.0001 ("1.5e-05"); number with a date
//   format -> "yyyy-mm-dd hh:mm:ss" (".ffffff" when the seconds have a fraction) when 1
//   or more, "hh:mm:ss" below 1; booleans "True"/"False"; errors, blanks and formulas
//   without a stored value -> empty.
// Appends the text in UTF-8 to `out` (so the loader can intern it without a QString).
void append_database_cell_text(std::string& out, const xlsx::CellRef& cell, bool date1904);
QString database_cell_text(const xlsx::Cell& cell, bool date1904);

// Shortest decimal form of a double that reads back as the same value, whole values
// without a decimal part.
std::string number_text(double value);
