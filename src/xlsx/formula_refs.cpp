/*
 * Finds the cell references in formula text and rewrites them when rows are inserted or a formula
 * is copied elsewhere, without a full formula parser. The walk in rewrite_references skips texts,
 * brackets and error values, reads runs of name characters as references, and asks a callback to
 * edit each one; shifting and translating differ just in that callback. Area lists are split at
 * blanks and share the shifting step. A second walk, for_each_book_number, serves the numbers of
 * external workbooks, and is_range_formula checks lists of areas. Functions returning an optional
 * give nullopt when nothing changed.
 */
#include "xlsx/formula_refs.h"

#include <QString>

#include <charconv>

namespace xlsx {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Characters of names, numbers and references; bytes of non-ASCII characters count too,
// since sheet and defined names may hold them.
bool is_name_char(char c)
{
    return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '\\' || c == '?' || c == '$'
           || static_cast<unsigned char>(c) >= 0x80;
}

// One side of a reference: "$B$7" (cell), "$B" (whole column), "7" (whole row).
struct RefPart {
    enum class Kind { None, Cell, Column, Row } kind = Kind::None;
    bool col_abs = false;
    bool row_abs = false;
    int col = 0; // 1-based
    int row = 0; // 1-based

    bool has_col() const { return kind == Kind::Cell || kind == Kind::Column; }
    bool has_row() const { return kind == Kind::Cell || kind == Kind::Row; }
};

// Succeeds just when the whole text is a number from 1 to the limit; otherwise `out` is left as it
// was. Seven digits at most keep the value well within an int.
bool read_number(std::string_view digits, int limit, int& out)
{
    if (digits.empty() || digits.size() > 7)
        return false;
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value < 1 || value > limit)
        return false;
    out = value;
    return true;
}

// Reads a whole run as one side of a reference, or gives Kind::None when any character is left
// over. "$B$7" is a cell with both parts absolute, "B" a column and "$7" an absolute row. Plain
// numbers and short names also pass as rows and columns, so callers must decide from the context
// whether a reference is meant.
RefPart parse_part(std::string_view s)
{
    RefPart p;
    std::size_t i = 0;
    const bool first_abs = i < s.size() && s[i] == '$';
    if (first_abs)
        ++i;
    const std::size_t letters_begin = i;
    while (i < s.size() && is_letter(s[i]))
        ++i;
    const std::size_t letters = i - letters_begin;
    if (letters == 0) {
        if (!read_number(s.substr(i), SHEET_MAX_ROWS, p.row))
            return {};
        // Without letters the leading "$" belonged to the row.
        p.kind = RefPart::Kind::Row;
        p.row_abs = first_abs;
        return p;
    }
    if (letters > 3)
        return {};
    int col = 0;
    // Letters count as digits 1 to 26, with no zero: "AB" is 1 * 26 + 2 = 28. Clearing bit 0x20
    // turns lower case into upper case.
    for (std::size_t k = letters_begin; k < i; ++k)
        col = col * 26 + ((s[k] & ~0x20) - 'A' + 1);
    // Three letters go up to 18278 ("ZZZ"), so the letter count alone does not keep the column
    // within the sheet.
    if (col > SHEET_MAX_COLS)
        return {};
    p.col = col;
    p.col_abs = first_abs;
    if (i == s.size()) {
        p.kind = RefPart::Kind::Column;
        return p;
    }
    if (s[i] == '$') {
        p.row_abs = true;
        ++i;
    }
    if (!read_number(s.substr(i), SHEET_MAX_ROWS, p.row))
        return {};
    p.kind = RefPart::Kind::Cell;
    return p;
}

// The inverse of the sum in parse_part; letters come out last first and are then reversed. For 28,
// 27 % 26 = 1 gives "B", 27 / 26 = 1 is left and gives "A", so "AB" is written. Taking 1 off first
// makes 26 a "Z" instead of a carry.
void append_column(std::string& out, int col)
{
    char letters[4];
    int n = 0;
    for (; col > 0; col = (col - 1) / 26)
        letters[n++] = char('A' + (col - 1) % 26);
    while (n > 0)
        out += letters[--n];
}

void append_part(std::string& out, const RefPart& p)
{
    if (p.has_col()) {
        if (p.col_abs)
            out += '$';
        append_column(out, p.col);
    }
    if (p.has_row()) {
        if (p.row_abs)
            out += '$';
        out += std::to_string(p.row);
    }
}

// A reference found in a formula: one cell, or a range of two parts of one kind.
struct Reference {
    RefPart first;
    RefPart last; // Kind::None for a single cell
    bool invalid = false; // written as #REF!

    bool is_range() const { return last.kind != RefPart::Kind::None; }
    std::string text() const
    {
        // Replaces the cells of a range as a whole. A sheet name in front was copied before, so
        // the result can read "Sheet1!#REF!".
        if (invalid)
            return "#REF!";
        std::string out;
        append_part(out, first);
        if (is_range()) {
            out += ':';
            append_part(out, last);
        }
        return out;
    }
};

// What a reference's sheet name says about where it points.
struct Scope {
    enum class Kind { Unqualified, Sheet, Foreign } kind = Kind::Unqualified; // Foreign: other book, several sheets
    std::string sheet;
};

// Gives `i` itself when no name character stands there, which callers use as a test for an empty
// run.
std::size_t run_end(std::string_view f, std::size_t i)
{
    while (i < f.size() && is_name_char(f[i]))
        ++i;
    return i;
}

// Index after the closing quote of a text starting at `i` (doubled quotes escape).
std::size_t skip_quoted(std::string_view f, std::size_t i, char quote)
{
    for (++i; i < f.size(); ++i) {
        if (f[i] != quote)
            continue;
        if (i + 1 < f.size() && f[i + 1] == quote)
            ++i;
        else
            return i + 1;
    }
    // An unclosed quote takes the rest of the formula, so nothing in it is mistaken for a
    // reference.
    return f.size();
}

// Index after the bracket group starting at `i`; inside, "'" escapes the next character.
std::size_t skip_brackets(std::string_view f, std::size_t i)
{
    int depth = 0;
    for (; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '\'') {
            ++i;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']' && --depth == 0) {
            return i + 1;
        }
    }
    return f.size();
}

// Index after an error value such as #REF!, #N/A or #DIV/0!.
std::size_t skip_error(std::string_view f, std::size_t i)
{
    ++i;
    while (i < f.size() && (is_letter(f[i]) || is_digit(f[i]) || f[i] == '/' || f[i] == '_'))
        ++i;
    if (i < f.size() && (f[i] == '!' || f[i] == '?'))
        ++i;
    return i;
}

Scope quoted_scope(std::string_view inner)
{
    std::string name;
    // A doubled quote stands for one: 'It''s' names the sheet It's.
    for (std::size_t k = 0; k < inner.size(); ++k) {
        name += inner[k];
        if (inner[k] == '\'' && k + 1 < inner.size() && inner[k + 1] == '\'')
            ++k;
    }
    // Sheet names never hold "[" or ":", so these mark another workbook or a sheet span.
    if (!name.empty() && (name.front() == '[' || name.find(':') != std::string::npos))
        return {Scope::Kind::Foreign, {}};
    return {Scope::Kind::Sheet, name};
}

// Walks the formula and hands every reference to `edit`, which gives true when it
// changed the reference. Everything else is copied as it stands.
template <class Edit>
std::optional<std::string> rewrite_references(std::string_view f, Edit&& edit)
{
    std::string out;
    out.reserve(f.size() + 16);
    bool changed = false;
    std::size_t i = 0;
    const std::size_t n = f.size();
    // `i` marks the first character not yet copied. Moving it together with the copy keeps text
    // from being lost or written twice.
    const auto copy_to = [&](std::size_t end) {
        out.append(f.substr(i, end - i));
        i = end;
    };
    // At a run of name characters: a reference when it reads as one, else copied.
    const auto take_reference = [&](const Scope& scope) {
        const std::size_t end1 = run_end(f, i);
        // After a sheet name something else may follow, as in "Sheet1!#REF!"; the main loop then
        // goes on from there.
        if (end1 == i)
            return;
        Reference ref;
        ref.first = parse_part(f.substr(i, end1 - i));
        std::size_t end = end1;
        if (end1 < n && f[end1] == ':' && ref.first.kind != RefPart::Kind::None) {
            const std::size_t end2 = run_end(f, end1 + 1);
            const RefPart second = parse_part(f.substr(end1 + 1, end2 - end1 - 1));
            // Both sides must be of one kind, and the second must not be a function or a sheet
            // name. In "A1:LOG10(5)" the run "LOG10" would read as a cell, but the "(" keeps A1 a
            // single cell.
            if (second.kind == ref.first.kind && (end2 == n || (f[end2] != '!' && f[end2] != '('))) {
                ref.last = second;
                end = end2;
            }
        }
        // A lone "7" or "B" parses as a row or a column but is a number or a name in a formula, so
        // just a cell or a full range counts. A "(" or "[" behind it marks a function or a table.
        const bool usable = ref.is_range() || ref.first.kind == RefPart::Kind::Cell;
        if (!usable || (end < n && (f[end] == '(' || f[end] == '['))) {
            copy_to(end1);
            return;
        }
        // An edited reference is written anew, with upper-case column letters; an unedited one
        // keeps its own spelling.
        if (edit(ref, scope)) {
            out += ref.text();
            i = end;
            changed = true;
        } else {
            copy_to(end);
        }
    };
    while (i < n) {
        const char c = f[i];
        if (c == '"') {
            copy_to(skip_quoted(f, i, '"'));
        } else if (c == '[') {
            copy_to(skip_brackets(f, i));
        } else if (c == '#') {
            copy_to(skip_error(f, i));
        } else if (c == '\'') {
            const std::size_t end = skip_quoted(f, i, '\'');
            // Quoted text is a sheet name just when "!" follows. An unclosed quote ends at the
            // formula's end and so never qualifies.
            const bool qualifier = end < n && f[end] == '!';
            // The inner text leaves out both quotes: `end` lies behind the closing one, hence the
            // 2.
            const Scope scope = qualifier ? quoted_scope(f.substr(i + 1, end - i - 2)) : Scope{};
            copy_to(qualifier ? end + 1 : end);
            if (qualifier)
                take_reference(scope);
        } else if (is_name_char(c)) {
            const std::size_t end = run_end(f, i);
            if (end < n && f[end] == '!') {
                // "[1]Sheet1!A1" points into another workbook.
                const bool foreign = i > 0 && f[i - 1] == ']';
                const Scope scope{foreign ? Scope::Kind::Foreign : Scope::Kind::Sheet, std::string(f.substr(i, end - i))};
                copy_to(end + 1);
                take_reference(scope);
            } else if (const std::size_t end2 = end < n && f[end] == ':' ? run_end(f, end + 1) : end;
                       end2 > end + 1 && end2 < n && f[end2] == '!') {
                copy_to(end2 + 1); // "Jan:Dec!A1" spans several sheets
                take_reference({Scope::Kind::Foreign, {}});
            } else if (end < n && (f[end] == '(' || f[end] == '[')) {
                copy_to(end); // a function or a table name
            } else {
                take_reference({});
            }
        } else {
            out += c;
            ++i;
        }
    }
    if (!changed)
        return std::nullopt;
    return out;
}

// The last row of the block a continued row grows into.
int continued_block_end(const RowInsertion& insertion)
{
    // Inserting 3 rows at row 5 that continue row 4 gives a block from row 4 to 5 - 1 + 3 = 7. The
    // sum is made in a wider type so that a large count cannot overflow before it is capped.
    const long long end = static_cast<long long>(insertion.first_row) - 1 + insertion.count;
    return end > SHEET_MAX_ROWS ? SHEET_MAX_ROWS : int(end);
}

// Moves the rows of one reference on the insertion's sheet; true when it changed.
// `cells_grow`: a single cell of a continued row becomes the area of it and its copies.
bool shift_reference(Reference& ref, const RowInsertion& insertion, bool cells_grow = false)
{
    // Whole columns hold every row before and after an insertion, so they stay as they are.
    if (!ref.first.has_row())
        return false;
    // 0 stands for no continued row, which no real row number equals.
    const int continued = insertion.continues_row_above ? insertion.first_row - 1 : 0;
    // With 3 rows inserted at row 5, "A4" becomes "A4:A7". The column and the "$" marks are taken
    // over from the first part.
    if (!ref.is_range() && cells_grow && continued > 0 && ref.first.row == continued) {
        ref.last = ref.first;
        ref.last.row = continued_block_end(insertion);
        return true;
    }
    if (!ref.is_range()) {
        const int moved = insertion.moved(ref.first.row);
        if (moved == ref.first.row)
            return false;
        // A row pushed past the sheet's end has no new place, so the reference is lost.
        if (moved == 0)
            ref.invalid = true;
        else
            ref.first.row = moved;
        return true;
    }
    // A range may be written upside down, as "A9:A2". The names go by row number while the parts
    // keep their written order.
    const bool first_is_top = ref.first.row <= ref.last.row;
    RefPart& top = first_is_top ? ref.first : ref.last;
    RefPart& bottom = first_is_top ? ref.last : ref.first;
    // The ends move separately, so a range around the insertion grows: with 3 rows inserted at row
    // 5, "A2:A6" becomes "A2:A9" and "A6:A8" becomes "A9:A11".
    const int new_top = insertion.moved(top.row);
    int new_bottom = insertion.moved(bottom.row);
    // The bottom row lies above the insertion and would stay; with rows continuing row 4, "A1:A4"
    // becomes "A1:A7". This holds for ranges whether or not `cells_grow` is set.
    if (continued > 0 && bottom.row == continued)
        new_bottom = continued_block_end(insertion); // the copies of its last row join it
    if (new_top == top.row && new_bottom == bottom.row)
        return false;
    // When the top has left the sheet, so has everything below it.
    if (new_top == 0) {
        ref.invalid = true;
        return true;
    }
    if (new_bottom == 0)
        new_bottom = SHEET_MAX_ROWS; // a range reaching the last row keeps reaching it
    top.row = new_top;
    bottom.row = new_bottom;
    return true;
}

// Absolute parts stay put. On false the part may already hold a number outside the sheet, so the
// caller must mark the reference invalid instead of writing it.
bool translate_part(RefPart& p, int rows, int cols)
{
    if (p.has_col() && !p.col_abs) {
        p.col += cols;
        if (p.col < 1 || p.col > SHEET_MAX_COLS)
            return false;
    }
    if (p.has_row() && !p.row_abs) {
        p.row += rows;
        if (p.row < 1 || p.row > SHEET_MAX_ROWS)
            return false;
    }
    return true;
}

} // namespace

// Gives the row's place after the insertion, or 0 when it falls off the sheet. With first_row 5
// and count 3, row 4 stays and row 5 becomes 8.
int RowInsertion::moved(int row) const
{
    if (row < first_row)
        return row;
    const long long to = static_cast<long long>(row) + count;
    return to > SHEET_MAX_ROWS ? 0 : int(to);
}

bool RowInsertion::is_sheet(std::string_view name) const
{
    // The exact match spares the conversion to QString; the comparison below ignores letter case,
    // also beyond ASCII.
    if (name.size() == sheet.size() && name == sheet)
        return true;
    return QString::fromUtf8(name.data(), qsizetype(name.size()))
               .compare(QString::fromStdString(sheet), Qt::CaseInsensitive)
           == 0;
}

std::optional<std::string> shift_formula_rows(std::string_view formula, std::string_view own_sheet,
                                              const RowInsertion& insertion)
{
    if (insertion.count <= 0)
        return std::nullopt;
    // A reference moves when its sheet is the one the rows go into. One without a sheet name
    // belongs to `own_sheet`, and stays as it is when that is empty. Single cells keep to one cell
    // here: "A4" does not grow into its copies.
    return rewrite_references(formula, [&](Reference& ref, const Scope& scope) {
        switch (scope.kind) {
        case Scope::Kind::Foreign:
            return false;
        case Scope::Kind::Sheet:
            if (!insertion.is_sheet(scope.sheet))
                return false;
            break;
        case Scope::Kind::Unqualified:
            if (own_sheet.empty() || !insertion.is_sheet(own_sheet))
                return false;
            break;
        }
        return shift_reference(ref, insertion);
    });
}

std::optional<std::string> shift_sqref_rows(std::string_view sqref, const RowInsertion& given, AreaList kind)
{
    if (given.count <= 0)
        return std::nullopt;
    // Just formats and validations spread to the rows that continue the one above; for other lists
    // the flag is cleared, so their areas merely move. With 3 rows continuing row 4, "A4 C6:C8"
    // becomes "A4:A7 C9:C11" as a format list and "A4 C9:C11" otherwise.
    const bool formats = kind == AreaList::FormatsAndValidations;
    RowInsertion insertion = given;
    insertion.continues_row_above = given.continues_row_above && formats;
    std::string out;
    bool changed = false;
    std::size_t i = 0;
    while (i < sqref.size()) {
        // Without a further blank find gives npos, which min turns into the end of the list.
        const std::size_t blank = std::min(sqref.find(' ', i), sqref.size());
        const std::string_view item = sqref.substr(i, blank - i);
        i = blank + 1;
        if (item.empty())
            continue;
        std::string kept(item);
        const std::size_t colon = item.find(':');
        Reference ref;
        ref.first = parse_part(item.substr(0, colon));
        if (colon != std::string_view::npos)
            ref.last = parse_part(item.substr(colon + 1));
        const bool usable = ref.first.kind == RefPart::Kind::Cell
                            && (colon == std::string_view::npos || ref.last.kind == RefPart::Kind::Cell);
        if (usable && shift_reference(ref, insertion, formats)) {
            changed = true;
            // When every area is dropped the result is an empty string, not nullopt, so callers
            // can tell it from an unchanged list.
            if (ref.invalid)
                continue; // the whole area left the sheet
            kept = ref.text();
        }
        if (!out.empty())
            out += ' ';
        out += kept;
    }
    if (!changed)
        return std::nullopt;
    return out;
}

// Moves relative parts whatever sheet they point to, since a copied formula keeps its distances.
// Two rows down and one column right, "A1+$B$2" becomes "B3+$B$2"; a part that lands outside the
// sheet makes its reference "#REF!".
std::string translate_formula(std::string_view formula, int rows, int cols)
{
    if (rows == 0 && cols == 0)
        return std::string(formula);
    std::optional<std::string> moved = rewrite_references(formula, [&](Reference& ref, const Scope&) {
        const Reference before = ref;
        if (!translate_part(ref.first, rows, cols) || (ref.is_range() && !translate_part(ref.last, rows, cols)))
            ref.invalid = true;
        // Compared with the state before the move, so a fully absolute reference counts as
        // unchanged and keeps its spelling.
        return ref.invalid || ref.first.col != before.first.col || ref.first.row != before.first.row
               || ref.last.col != before.last.col || ref.last.row != before.last.row;
    });
    return moved ? std::move(*moved) : std::string(formula);
}

namespace {

// Hands every external workbook number of the formula to `visit` (its position and
// length in the formula and its value). Numbers stand in brackets at the start of a
// reference, bare or inside a quoted sheet name; brackets right after a name are a
// table's columns and are skipped whole.
template <class Visit>
void for_each_book_number(std::string_view f, Visit&& visit)
{
    // Reports the number in a bracket pair at `open` and gives the index behind it. For "[1]" at 0
    // it visits position 1, length 1, value 1 and returns 3. A result of 0 means no number, as a
    // real one is at least 3. Six digits at most always fit an int.
    const auto number_at = [&](std::size_t open) {
        std::size_t j = open + 1;
        while (j < f.size() && is_digit(f[j]))
            ++j;
        if (j == open + 1 || j >= f.size() || f[j] != ']' || j - open - 1 > 6)
            return std::size_t(0);
        int value = 0;
        std::from_chars(f.data() + open + 1, f.data() + j, value);
        visit(open + 1, j - open - 1, value);
        return j + 1;
    };
    std::size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        if (c == '"') {
            i = skip_quoted(f, i, '"');
        } else if (c == '\'') {
            const std::size_t end = skip_quoted(f, i, '\'');
            // In '[1]Sheet1'!A1 the number stands right after the quote. The rest of the quoted
            // name is skipped either way, so brackets further in do not count.
            if (i + 1 < f.size() && f[i + 1] == '[')
                number_at(i + 1);
            i = end;
        } else if (c == '[') {
            const bool after_name = i > 0 && (is_name_char(f[i - 1]) || f[i - 1] == ']');
            const std::size_t next = after_name ? 0 : number_at(i);
            // Groups without a book number are skipped whole, nested brackets included, so
            // "Table1[[2]]" yields none.
            i = next ? next : skip_brackets(f, i);
        } else if (c == '#') {
            i = skip_error(f, i);
        } else {
            ++i;
        }
    }
}

// One area of a defined name: "Sheet1!$A$1:$B$2", "'My sheet'!$1:$3", "$C:$C".
bool is_area(std::string_view area, const std::function<bool(std::string_view)>& sheet_exists,
             std::string_view own_sheet)
{
    std::string sheet;
    std::string_view ref = area;
    if (!area.empty() && area.front() == '\'') {
        const std::size_t end = skip_quoted(area, 0, '\'');
        // An unclosed quote or a missing "!" leaves no sheet name to read.
        if (end >= area.size() || area[end] != '!')
            return false;
        // For 'My sheet'!$1:$3 `end` is 10, so the name is the 8 characters from position 1.
        const Scope scope = quoted_scope(area.substr(1, end - 2));
        if (scope.kind != Scope::Kind::Sheet)
            return false;
        sheet = scope.sheet;
        ref = area.substr(end + 1);
    } else if (const std::size_t bang = area.find('!'); bang != std::string_view::npos) {
        const std::string_view name = area.substr(0, bang);
        // Brackets are no name characters, so "[1]Sheet1" and thus other workbooks are refused
        // here.
        if (name.empty() || run_end(name, 0) != name.size())
            return false;
        sheet = std::string(name);
        ref = area.substr(bang + 1);
    } else {
        sheet = std::string(own_sheet);
    }
    // An area without a sheet name counts just when `own_sheet` is given and exists.
    if (sheet.empty() || !sheet_exists(sheet))
        return false;
    const std::size_t colon = ref.find(':');
    const RefPart first = parse_part(ref.substr(0, colon));
    // Alone, "B" or "7" would be a name or a number; whole columns and rows need both sides, as in
    // "$C:$C".
    if (colon == std::string_view::npos)
        return first.kind == RefPart::Kind::Cell;
    const RefPart last = parse_part(ref.substr(colon + 1));
    return first.kind != RefPart::Kind::None && first.kind == last.kind;
}

} // namespace

bool refers_to_external_book(std::string_view formula, int book)
{
    bool found = false;
    for_each_book_number(formula, [&](std::size_t, std::size_t, int value) { found |= value == book; });
    return found;
}

// Closes the gap left by a removed workbook: numbers above it go down by one, the others stay.
// With 2 removed, "[1]A!A1+[3]B!B2" becomes "[1]A!A1+[2]B!B2".
std::optional<std::string> renumber_external_books(std::string_view formula, int removed)
{
    std::string out;
    std::size_t copied = 0;
    for_each_book_number(formula, [&](std::size_t at, std::size_t length, int value) {
        if (value <= removed)
            return;
        // Copies the text between the last number changed and this one; `copied` then marks where
        // the next piece begins.
        out.append(formula.substr(copied, at - copied));
        out += std::to_string(value - 1);
        copied = at + length;
    });
    // A number stands behind a "[", so `copied` is above 0 once one has been changed.
    if (copied == 0)
        return std::nullopt;
    out.append(formula.substr(copied));
    return out;
}

bool is_range_formula(std::string_view formula, const std::function<bool(std::string_view sheet)>& sheet_exists,
                      std::string_view own_sheet)
{
    if (formula.empty())
        return false;
    std::size_t start = 0;
    std::size_t i = 0;
    while (true) {
        // Quoted sheet names are jumped over, since a comma inside one, as in 'A,B'!$A$1, does not
        // part two areas.
        if (i < formula.size() && formula[i] == '\'') {
            i = skip_quoted(formula, i, '\'');
            continue;
        }
        if (i >= formula.size() || formula[i] == ',') {
            // An empty piece, as after a trailing comma, is no area and refuses the whole formula.
            if (!is_area(formula.substr(start, i - start), sheet_exists, own_sheet))
                return false;
            if (i >= formula.size())
                return true;
            start = ++i;
            continue;
        }
        ++i;
    }
}

} // namespace xlsx
