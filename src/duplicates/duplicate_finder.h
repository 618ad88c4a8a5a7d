#pragma once
#include "core/candidate_table.h"
#include "duplicates/duplicate_columns.h"

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

// Finds rows that are likely one person entered twice. Nothing is merged or deleted
// here: the finder only names the groups.
namespace duplicates {

// The comparable forms of a cell, as UTF-8; empty when the cell holds nothing usable.
// Phone numbers: digits only, a leading 84 (from +84 or 0084) read as 0 (once: a 0 that
// follows it is that 0), a 9-digit number missing its 0 (a number cell in a workbook)
// given it back, whatever its first digits; a cell may hold several numbers separated
// by "/", ",", ";" or line breaks. Fewer than 10 digits (a number without its area
// code), or one digit repeated, is no number.
std::vector<std::string> phone_keys(std::string_view cell);
// Without blanks, lower case; only a text with something either side of one "@".
std::string email_key(std::string_view cell);
// Without blanks, dots and dashes, upper case; all-digit numbers without leading zeros
// (a number cell drops them). At least 6 characters.
std::string id_number_key(std::string_view cell);
// fold_text of the name.
std::string name_key(std::string_view cell);
// The day as dd/mm/yyyy when the cell reads as a date, else the trimmed text.
std::string birth_date_key(std::string_view cell);

struct DuplicateGroup {
    std::vector<CandidateTable::RowIndex> rows; // in table order
    QStringList matches;                        // what the rows share, e.g. "SĐT 0912345678"
};

// Groups of two or more rows that share a phone number, an e-mail address, an ID
// number, or a name together with a birth date (a name alone never counts). Rows linked
// through different keys form one group. Groups come in the order of their topmost row.
std::vector<DuplicateGroup> find_duplicate_groups(const CandidateTable& table, const DuplicateColumns& columns);

// The row's two most recent dates among the date columns other than `birth_column`,
// newest first, each as "dd/mm/yyyy (column)".
QStringList recent_dates(const CandidateTable& table, int position, int birth_column);

} // namespace duplicates
