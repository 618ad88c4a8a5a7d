#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Cell references inside spreadsheet formulas, as they are stored in a package (no
// leading "="): moving them when rows are inserted into a sheet, and translating a
// shared formula from its first cell to another cell of its group.
//
// Formulas are read token by token, never by text search: string literals, error
// values, function names, defined names and structured (table) references are left as
// they are. References into other workbooks ("[1]Sheet!A1") and references spanning
// several sheets ("Jan:Dec!A1") are never moved.
namespace xlsx {

inline constexpr int SHEET_MAX_ROWS = 1048576;
inline constexpr int SHEET_MAX_COLS = 16384;

// `count` rows inserted into the sheet `sheet` (UTF-8 name) at 1-based row
// `first_row`: every row from `first_row` down moves down by `count`.
struct RowInsertion {
    std::string sheet;
    int first_row = 1;
    int count = 0;
    // The new rows continue the row just above them, as a template's data row filled
    // downwards does: an area that ends on that row (and starts on or above it) grows
    // over the new rows, so totals written over the data row alone count every copy.
    // A single cell of that row stays one cell in formulas.
    bool continues_row_above = false;

    // Where 1-based `row` is after the insertion; 0 when it is pushed off the sheet.
    int moved(int row) const;
    // True when `name` (UTF-8) is this insertion's sheet; sheet names compare without
    // regard to case, as spreadsheet applications compare them.
    bool is_sheet(std::string_view name) const;
};

// Moves the references of `formula` that point into the insertion's sheet, as a
// spreadsheet application does when rows are inserted: a row reference at or below
// the insertion point moves down; a range that starts above it and ends at or below
// it grows; a single cell pushed off the sheet becomes #REF!. When the insertion
// continues the row above it, an area ending on that row grows as well. `own_sheet`
// is the sheet the formula lives on and answers for references without a sheet name;
// it is empty for formulas of no sheet (defined names, chart series), whose
// unqualified references are left alone. Gives nothing when no reference changes.
std::optional<std::string> shift_formula_rows(std::string_view formula, std::string_view own_sheet,
                                              const RowInsertion& insertion);

// What a list of areas belongs to. The formats and validations of a continued row
// reach its copies: there a single cell of that row grows too. Other areas (merged
// cells, links, filters, array formulas) are only moved.
enum class AreaList { Positions, FormatsAndValidations };

// The same for a list of ranges separated by blanks ("A1:B3 D5"), as worksheets keep
// them for conditional formats, data validations and merged areas; all of them lie on
// the insertion's sheet.
std::optional<std::string> shift_sqref_rows(std::string_view sqref, const RowInsertion& insertion,
                                            AreaList kind = AreaList::Positions);

// The formula of a shared formula's first cell as it reads in a cell `rows` below and
// `cols` to the right of it: relative row and column parts move, parts with "$" stay;
// a reference moved off the sheet becomes #REF!.
std::string translate_formula(std::string_view formula, int rows, int cols);

// References into other workbooks are written with the workbook's number in the
// package's list of external links: "[2]Sheet1!A1", "'[2]My sheet'!A1", "[2]!Name".
// True when `formula` refers to external workbook number `book`.
bool refers_to_external_book(std::string_view formula, int book);
// The formula after external workbook number `removed` left the list: higher numbers
// move down by one. Gives nothing when no number changes.
std::optional<std::string> renumber_external_books(std::string_view formula, int removed);

// True when `formula` (a defined name's, without "=") denotes cells: one or more areas
// joined by commas, each a cell, a range of cells, whole columns or whole rows, on a
// sheet `sheet_exists` knows. Unqualified areas lie on `own_sheet` (empty: none).
// Constants, formulas, references into other workbooks and areas spanning several
// sheets denote no range.
bool is_range_formula(std::string_view formula, const std::function<bool(std::string_view sheet)>& sheet_exists,
                      std::string_view own_sheet = {});

} // namespace xlsx
