#pragma once
#include <QString>

// Spreadsheet letters of a 0-based column position: 0 -> "A", 26 -> "AA", 702 -> "AAA".
QString excel_col_letter(int index);

// 0-based column position of spreadsheet letters ("A" -> 0), -1 when not letters.
int excel_col_index(QStringView letters);
