/*
 * Edits one worksheet part in place, as a pugixml tree, so that content it does not touch stays as
 * it was. attach() comes first: it finds the sheet data, gives rows and cells missing their
 * references explicit ones, and builds rows_, the ordered map from 0-based row to row node that
 * the cell, style and row methods share. Positions are 0-based in the calls but 1-based in the XML
 * and in RowInsertion::first_row, hence the many "- 1" and "+ 1". For a row insertion,
 * unshare_formulas() has to run before insert_rows() and shift_formulas(), since it compares
 * formula areas with the insertion row in their old positions and writes out formulas that
 * shift_formulas() can then see.
 */
#include "xlsx/worksheet_xml.h"

#include "xlsx/cell_xml_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace xlsx::detail {

namespace {

// Children of a worksheet in the order the file format requires; a new element goes
// before the first present one that comes later.
constexpr std::array<std::string_view, 39> WORKSHEET_ORDER{
    "sheetPr",         "dimension",        "sheetViews",       "sheetFormatPr",  "cols",
    "sheetData",       "sheetCalcPr",      "sheetProtection",  "protectedRanges", "scenarios",
    "autoFilter",      "sortState",        "dataConsolidate",  "customSheetViews", "mergeCells",
    "phoneticPr",      "conditionalFormatting", "dataValidations", "hyperlinks",  "printOptions",
    "pageMargins",     "pageSetup",        "headerFooter",     "rowBreaks",      "colBreaks",
    "customProperties", "cellWatches",     "ignoredErrors",    "smartTags",      "drawing",
    "legacyDrawing",   "legacyDrawingHF",  "drawingHF",        "picture",        "oleObjects",
    "controls",        "webPublishItems",  "tableParts",       "extLst"};

// Position in WORKSHEET_ORDER, or -1 for an element the list does not know. The -1 sorts before
// all known elements, so insert_sheet_element() passes over unknown ones and never takes them as
// the place to insert.
int order_of(std::string_view local)
{
    const auto it = std::find(WORKSHEET_ORDER.begin(), WORKSHEET_ORDER.end(), local);
    return it == WORKSHEET_ORDER.end() ? -1 : int(it - WORKSHEET_ORDER.begin());
}

// Overwrites the attribute when it exists, because append_attribute alone would add a second one
// of the same name and leave the XML malformed.
void set_attr(pugi::xml_node node, const char* name, const std::string& value)
{
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        a = node.append_attribute(name);
    a.set_value(value.c_str());
}

// A missing attribute, text that does not start with a number and a number too big for int all
// give the fallback. from_chars skips no leading blanks.
int int_attr(pugi::xml_node node, const char* name, int fallback)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        return fallback;
    int value = fallback;
    const char* text = a.value();
    const auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
    return ec == std::errc() ? value : fallback;
}

// to_chars without a precision gives the shortest text that reads back as the same double, with a
// point whatever the locale: 0.1 becomes "0.1", not "0.10000000000000001".
std::string number_text(double value)
{
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Looks at direct children only and compares names without their prefix, so "x:v" goes when "v" is
// asked for.
void remove_children_named(pugi::xml_node node, std::initializer_list<std::string_view> locals)
{
    for (pugi::xml_node c = node.first_child(); c;) {
        // Taken before the removal, since a removed node no longer leads to its sibling.
        const pugi::xml_node next = c.next_sibling();
        if (c.type() == pugi::node_element
            && std::find(locals.begin(), locals.end(), local_name(c)) != locals.end())
            node.remove_child(c);
        c = next;
    }
}

// Moves the areas listed in one attribute. False means that the attribute is absent or that
// nothing in it had to move, and *emptied is then left untouched, so callers initialise it. On
// true, *emptied tells whether no area is left; removing the element is up to the caller.
bool shift_attribute_sqref(pugi::xml_node node, const char* name, const RowInsertion& insertion, bool* emptied,
                           AreaList kind = AreaList::Positions)
{
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        return false;
    const std::optional<std::string> moved = shift_sqref_rows(a.value(), insertion, kind);
    if (!moved)
        return false;
    if (emptied)
        *emptied = moved->empty();
    a.set_value(moved->c_str());
    return true;
}

} // namespace

// ---------------------------------------------------------------- XML helpers

std::string_view local_name(pugi::xml_node node)
{
    // The view points into the node's own name, so it must not outlive the node or a renaming of
    // it.
    const std::string_view n(node.name());
    const std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Gives the first match among the direct children, or a null node. pugixml lets a null node be
// asked for children and attributes, so calls can be chained without a check between them.
pugi::xml_node child_named(pugi::xml_node node, std::string_view local)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c) == local)
            return c;
    return {};
}

// Collects the matches at any depth, in document order, before the caller sees them. That lets
// callers such as insert_rows() remove a found node without disturbing the walk. The starting node
// itself is not tested.
std::vector<pugi::xml_node> descendants_named(pugi::xml_node node, std::string_view local)
{
    std::vector<pugi::xml_node> found;
    struct Walker : pugi::xml_tree_walker {
        std::string_view wanted;
        std::vector<pugi::xml_node>* out;
        bool for_each(pugi::xml_node& n) override
        {
            if (n.type() == pugi::node_element && local_name(n) == wanted)
                out->push_back(n);
            // False would end the whole traversal at this node.
            return true;
        }
    } walker;
    walker.wanted = local;
    walker.out = &found;
    node.traverse(walker);
    return found;
}

// The colon is kept, so the result can be put straight in front of a local name: "x:worksheet"
// gives "x:", "worksheet" gives an empty string.
std::string prefix_of(pugi::xml_node node)
{
    const std::string_view n(node.name());
    const std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(n.substr(0, colon + 1));
}

std::string cell_name(int row, int col)
{
    std::string letters;
    // Column letters are base 26 without a zero digit, hence the "- 1" in both steps. Column 27
    // starts as c = 28: 27 % 26 = 1 gives 'B', then c = 27 / 26 = 1 gives 'A' in front, so "AB".
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

// The reverse of cell_name(): "AB12" gives c = 1 * 26 + 2 = 28, so column 27, and row 11. Lower
// case is accepted; "$" signs, a missing half, trailing characters and positions beyond the sheet
// are not. row and col are written only on success.
bool parse_cell_name(std::string_view text, int& row, int& col)
{
    std::size_t i = 0;
    int c = 0;
    while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
        c = c * 26 + ((text[i] & ~0x20) - 'A' + 1);
        // Checked at each letter, so that a long run of letters is refused before c can overflow.
        if (c > SHEET_MAX_COLS)
            return false;
        ++i;
    }
    if (i == 0 || i == text.size())
        return false;
    int r = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), r);
    if (ec != std::errc() || end != text.data() + text.size() || r < 1 || r > SHEET_MAX_ROWS)
        return false;
    row = r - 1;
    col = c - 1;
    return true;
}

// A range of one cell is written as a plain cell name, "B2" rather than "B2:B2";
// parse_range_name() reads both forms.
std::string range_name(const CellRange& range)
{
    const std::string first = cell_name(range.first_row, range.first_col);
    if (range.first_row == range.last_row && range.first_col == range.last_col)
        return first;
    return first + ':' + cell_name(range.last_row, range.last_col);
}

std::optional<CellRange> parse_range_name(std::string_view text)
{
    const std::size_t colon = text.find(':');
    CellRange r;
    // Without a colon the count is npos, and substr then takes the whole text.
    if (!parse_cell_name(text.substr(0, colon), r.first_row, r.first_col))
        return std::nullopt;
    if (colon == std::string_view::npos) {
        r.last_row = r.first_row;
        r.last_col = r.first_col;
        return r;
    }
    if (!parse_cell_name(text.substr(colon + 1), r.last_row, r.last_col))
        return std::nullopt;
    // Corners may come in any order: "C5:A2" becomes rows 1 to 4 and columns 0 to 2, so callers
    // can rely on first <= last.
    if (r.last_row < r.first_row)
        std::swap(r.first_row, r.last_row);
    if (r.last_col < r.first_col)
        std::swap(r.first_col, r.last_col);
    return r;
}

// Moves or stretches a drawing anchor whose "from" and "to" corners hold 0-based rows. With 2 rows
// inserted at row 5, first is 4: an object on rows 4 to 6 goes to 6 to 8, while one on rows 2 to 5
// keeps its top and, if it sizes with the cells, ends on row 7. Returns whether the anchor
// changed.
bool shift_anchor(pugi::xml_node anchor, bool move_with_cells, bool size_with_cells, const RowInsertion& insertion)
{
    if (!move_with_cells && !size_with_cells)
        return false;
    const int first = insertion.first_row - 1;
    const pugi::xml_node to_corner = child_named(anchor, "to");
    pugi::xml_node from = child_named(child_named(anchor, "from"), "row");
    pugi::xml_node to = child_named(to_corner, "row");
    const auto set_row = [&](pugi::xml_node row, int value) {
        // A corner pushed past the end of the sheet is held on the last row.
        row.text().set(std::min(value + insertion.count, SHEET_MAX_ROWS - 1));
    };
    // The fallback -1 lies above any insertion row, so an unreadable number is not taken for an
    // object that has to move.
    const int from_row = from.text().as_int(-1);
    if (from && from_row >= first) {
        set_row(from, from_row);
        if (to)
            set_row(to, to.text().as_int());
        return true;
    }
    // Here the top corner stays put, so only an object that sizes with its cells can still change.
    if (!size_with_cells || !to)
        return false;
    // An object ending exactly on the top edge of the insertion row stays above it.
    const int to_row = to.text().as_int(-1);
    const pugi::xml_node offset = child_named(to_corner, "rowOff");
    // The corner lies inside row to_row only when rowOff is positive; with an offset of 0 the
    // object ends at the upper edge of that row and does not reach into it.
    if (to_row > first || (to_row == first && offset && offset.text().as_llong(0) > 0)) {
        set_row(to, to_row);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- worksheet

bool WorksheetXml::attach(pugi::xml_document& doc)
{
    root_ = doc.document_element();
    if (!root_ || local_name(root_) != "worksheet")
        return false;
    // Set before the sheetData check, because insert_sheet_element() builds its element name from
    // it.
    prefix_ = prefix_of(root_);
    data_ = child_named(root_, "sheetData");
    if (!data_)
        data_ = insert_sheet_element("sheetData");
    index_rows();
    return true;
}

// Rebuilds rows_ and writes out the references that a file may leave implicit, so that the other
// methods can find cells by their "r" attribute alone.
void WorksheetXml::index_rows()
{
    rows_.clear();
    int next_row = 0;
    for (pugi::xml_node row = data_.first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element || local_name(row) != "row")
            continue;
        const int number = int_attr(row, "r", 0);
        // A row without a number follows the one before it: after row 7 it becomes row 8, and the
        // first row of the sheet becomes row 1.
        const int r = number >= 1 ? number - 1 : next_row;
        if (number < 1)
            set_attr(row, "r", std::to_string(r + 1));
        rows_[r] = row;
        next_row = r + 1;
        int next_col = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || local_name(c) != "c")
                continue;
            int cr = 0, cc = 0;
            // A cell whose reference is missing, unreadable or names another row takes the column
            // after its left neighbour. In row 3, a cell without "r" after B3 becomes C3.
            if (!parse_cell_name(c.attribute("r").value(), cr, cc) || cr != r) {
                cc = next_col;
                set_attr(c, "r", cell_name(r, cc));
            }
            next_col = cc + 1;
        }
    }
}

// Uses the root's prefix so that the new element lands in the same namespace as the rest of the
// sheet. It goes last in the parent, so callers add children in the order the format wants.
pugi::xml_node WorksheetXml::add_element(pugi::xml_node parent, std::string_view local)
{
    return parent.append_child((prefix_ + std::string(local)).c_str());
}

// Puts a new child of the worksheet where WORKSHEET_ORDER allows it. A "mergeCells" (14) in a
// sheet with "sheetData" (5) and "pageMargins" (20) goes before "pageMargins"; with nothing later
// present it goes to the end.
pugi::xml_node WorksheetXml::insert_sheet_element(std::string_view local)
{
    const int order = order_of(local);
    const std::string name = prefix_ + std::string(local);
    for (pugi::xml_node c = root_.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const int other = order_of(local_name(c));
        if (other > order)
            return root_.insert_child_before(name.c_str(), c);
    }
    return root_.append_child(name.c_str());
}

pugi::xml_node WorksheetXml::row_node(int row) const
{
    const auto it = rows_.find(row);
    return it == rows_.end() ? pugi::xml_node() : it->second;
}

// Gives the row, creating it when needed. Row elements must stay in ascending order, so the new
// one goes before the next higher row in rows_: with rows 0 and 4 present, row 2 is put before row
// 4.
pugi::xml_node WorksheetXml::ensure_row(int row)
{
    if (pugi::xml_node existing = row_node(row))
        return existing;
    const std::string name = prefix_ + "row";
    const auto next = rows_.upper_bound(row);
    pugi::xml_node node = next == rows_.end() ? data_.append_child(name.c_str())
                                              : data_.insert_child_before(name.c_str(), next->second);
    set_attr(node, "r", std::to_string(row + 1));
    // Without this entry the next call for the same row would create a second element for it.
    rows_[row] = node;
    return node;
}

// Null when the row or the cell does not exist. Comparing the column is enough, since index_rows()
// has made the cells' references agree with their row.
pugi::xml_node WorksheetXml::cell(int row, int col) const
{
    const pugi::xml_node r = row_node(row);
    for (pugi::xml_node c = r.last_child(); c; c = c.previous_sibling()) {
        if (c.type() != pugi::node_element || local_name(c) != "c")
            continue;
        int cr = 0, cc = 0;
        if (parse_cell_name(c.attribute("r").value(), cr, cc) && cc == col)
            return c;
    }
    return {};
}

// Finds or creates the cell, keeping the columns of a row ascending as the format requires. The
// new cell has no style and no value.
pugi::xml_node WorksheetXml::ensure_cell(int row, int col)
{
    if (pugi::xml_node existing = cell(row, col))
        return existing;
    pugi::xml_node r = ensure_row(row);
    r.remove_attribute("spans"); // a hint of the cells' extent, which this cell may widen
    const std::string name = prefix_ + "c";
    pugi::xml_node before;
    // Cells usually come in column order and new ones at the end: search from the back.
    for (pugi::xml_node c = r.last_child(); c; c = c.previous_sibling()) {
        if (c.type() != pugi::node_element || local_name(c) != "c")
            continue;
        int cr = 0, cc = 0;
        if (parse_cell_name(c.attribute("r").value(), cr, cc) && cc < col)
            break;
        // Ends up as the leftmost cell to the right of the new one. For column D among A, C and F
        // it becomes F, and the loop then stops at C.
        before = c;
    }
    pugi::xml_node node = before ? r.insert_child_before(name.c_str(), before) : r.append_child(name.c_str());
    set_attr(node, "r", cell_name(row, col));
    return node;
}

namespace {

// The first cell of a shared formula group holds its text; the group's other cells
// only name the group and read the formula moved from that first cell.
struct SharedGroup {
    // 0-based position of that first cell, from which the distance to each member is measured.
    int row = 0, col = 0;
    std::string formula;
};

// Members of a group also carry t="shared" and "si" but have no text, and that is what tells them
// apart from the first cell. A null node gives false.
bool is_shared_master(pugi::xml_node f)
{
    return f && std::strcmp(f.attribute("t").value(), "shared") == 0 && f.attribute("si") && *f.text().get();
}

// Takes away the content and what describes it: the type and the metadata indexes belong to the
// old value and would misdescribe a new one. The style "s" stays, so the cell keeps its look.
void drop_value(pugi::xml_node c)
{
    remove_children_named(c, {"f", "v", "is"});
    c.remove_attribute("t");
    c.remove_attribute("vm");
    c.remove_attribute("cm");
}

} // namespace

// Replaces whatever the cell held and keeps its style. Empty text clears the cell instead of
// storing an empty string.
void WorksheetXml::set_text(int row, int col, const QString& text)
{
    if (text.isEmpty()) {
        clear_value(row, col);
        return;
    }
    pugi::xml_node c = ensure_cell(row, col);
    // A group's first cell loses its formula: its members get theirs written out.
    if (is_shared_master(child_named(c, "f")))
        unshare_formulas(RowInsertion{{}, 1, 0}, {});
    drop_value(c);
    // The text is stored in the cell itself, so the workbook's shared string table needs no new
    // entry.
    set_attr(c, "t", "inlineStr");
    pugi::xml_node t = add_element(add_element(c, "is"), "t");
    const std::string value = cell_xml_text_within_limit(text, Markup::LeaveToWriter);
    const auto is_blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
    // Without this mark a program reading the file may drop blanks at either end of the text.
    if (is_blank(value.front()) || is_blank(value.back()))
        t.append_attribute("xml:space") = "preserve";
    t.text().set(value.c_str());
}

// The new value carries no "t" attribute, because a cell without one is a number by default.
void WorksheetXml::set_number(int row, int col, double value)
{
    pugi::xml_node c = ensure_cell(row, col);
    if (is_shared_master(child_named(c, "f")))
        unshare_formulas(RowInsertion{{}, 1, 0}, {});
    drop_value(c);
    add_element(c, "v").text().set(number_text(value).c_str());
}

// Returns whether there was a formula or value to remove. A styled cell stays as an empty cell so
// that its formatting survives; one without a style is removed altogether.
bool WorksheetXml::clear_value(int row, int col)
{
    pugi::xml_node c = cell(row, col);
    if (!c)
        return false;
    if (is_shared_master(child_named(c, "f")))
        unshare_formulas(RowInsertion{{}, 1, 0}, {});
    // Has to be asked before drop_value() removes these very children.
    const bool had_value = child_named(c, "f") || child_named(c, "v") || child_named(c, "is");
    drop_value(c);
    if (!c.attribute("s"))
        c.parent().remove_child(c);
    return had_value;
}

// Counts cells that are present but empty, and gives -1 when there are none. It walks the whole
// sheet, so it is better not called once per cell.
int WorksheetXml::last_column() const
{
    int last = -1;
    for (const auto& [r, row] : rows_)
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            int cr = 0, cc = 0;
            if (c.type() == pugi::node_element && parse_cell_name(c.attribute("r").value(), cr, cc))
                last = std::max(last, cc);
        }
    return last;
}

// The highest key of the ordered map. A row element without cells counts too.
int WorksheetXml::last_row() const { return rows_.empty() ? -1 : rows_.rbegin()->first; }

// Read afresh from the XML at each call, in document order. Entries whose reference cannot be
// parsed are left out.
std::vector<CellRange> WorksheetXml::merged_ranges() const
{
    std::vector<CellRange> ranges;
    for (pugi::xml_node m = child_named(root_, "mergeCells").first_child(); m; m = m.next_sibling())
        if (m.type() == pugi::node_element && local_name(m) == "mergeCell")
            if (const auto r = parse_range_name(m.attribute("ref").value()))
                ranges.push_back(*r);
    return ranges;
}

// False when exactly this range is already merged. A list created just above is empty and cannot
// hold a duplicate, so that return never leaves an empty list behind.
bool WorksheetXml::merge(const CellRange& range)
{
    pugi::xml_node list = child_named(root_, "mergeCells");
    if (!list)
        list = insert_sheet_element("mergeCells");
    for (const CellRange& r : merged_ranges())
        if (r.first_row == range.first_row && r.first_col == range.first_col && r.last_row == range.last_row
            && r.last_col == range.last_col)
            return false;
    set_attr(add_element(list, "mergeCell"), "ref", range_name(range));
    // The new entry is already in the list here, so the count includes it.
    set_attr(list, "count", std::to_string(merged_ranges().size()));
    return true;
}

// Removes entries with exactly these four bounds; a range that merely overlaps is not touched.
// False when there was none.
bool WorksheetXml::unmerge(const CellRange& range)
{
    pugi::xml_node list = child_named(root_, "mergeCells");
    bool removed = false;
    for (pugi::xml_node m = list.first_child(); m;) {
        const pugi::xml_node next = m.next_sibling();
        if (m.type() == pugi::node_element && local_name(m) == "mergeCell") {
            const auto r = parse_range_name(m.attribute("ref").value());
            if (r && r->first_row == range.first_row && r->first_col == range.first_col
                && r->last_row == range.last_row && r->last_col == range.last_col) {
                list.remove_child(m);
                removed = true;
            }
        }
        m = next;
    }
    if (!removed)
        return false;
    const std::size_t left = merged_ranges().size();
    if (left == 0)
        root_.remove_child(list); // an empty list is not allowed
    else
        set_attr(list, "count", std::to_string(left));
    return true;
}

// Renumbers what lies at or below the insertion row and moves the areas that refer to it. No row
// elements are created: the gap stays empty until ensure_row() fills it. Formula text is left to
// shift_formulas(). Returns whether anything changed.
bool WorksheetXml::insert_rows(const RowInsertion& insertion)
{
    if (insertion.count <= 0)
        return false;
    const int first = insertion.first_row - 1;
    const int n = insertion.count;
    bool changed = false;

    // Rows and their cells, from the bottom up.
    std::vector<std::pair<int, pugi::xml_node>> moving;
    for (auto it = rows_.lower_bound(first); it != rows_.end(); ++it)
        moving.emplace_back(it->first, it->second);
    for (auto& [r, row] : moving) {
        // Only the numbers change. The elements keep their order in the document, which stays
        // ascending because all the later rows move by the same n.
        set_attr(row, "r", std::to_string(r + n + 1));
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            int cr = 0, cc = 0;
            if (c.type() == pugi::node_element && parse_cell_name(c.attribute("r").value(), cr, cc))
                set_attr(c, "r", cell_name(cr + n, cc));
        }
        changed = true;
    }
    if (!moving.empty()) {
        // All old keys go before any new one is set. In a single pass with n = 1, row 4 would be
        // stored as 5 and then erased again when row 5 took its turn.
        for (auto& [r, row] : moving)
            rows_.erase(r);
        for (auto& [r, row] : moving)
            rows_[r + n] = row;
    }

    // Merged areas: those starting at or below the insertion row move; the others stay
    // exactly as they are, even when they reach into it.
    for (pugi::xml_node m = child_named(root_, "mergeCells").first_child(); m; m = m.next_sibling()) {
        if (m.type() != pugi::node_element || local_name(m) != "mergeCell")
            continue;
        auto r = parse_range_name(m.attribute("ref").value());
        // With 2 rows inserted at row 5, A5:C6 becomes A7:C8, while A4:C6 starts above and keeps
        // its reference.
        if (!r || r->first_row < first)
            continue;
        r->first_row += n;
        r->last_row = std::min(r->last_row + n, SHEET_MAX_ROWS - 1);
        set_attr(m, "ref", range_name(*r));
        changed = true;
    }

    // Areas kept as sqref lists; an element whose every area left the sheet goes.
    for (const std::string_view holder :
         {"conditionalFormatting", "dataValidation", "ignoredError", "protectedRange"}) {
        const AreaList kind = holder == "conditionalFormatting" || holder == "dataValidation"
                                  ? AreaList::FormatsAndValidations
                                  : AreaList::Positions;
        for (pugi::xml_node node : descendants_named(root_, holder)) {
            bool emptied = false;
            if (!shift_attribute_sqref(node, "sqref", insertion, &emptied, kind))
                continue;
            changed = true;
            if (emptied)
                node.parent().remove_child(node);
        }
    }
    // These elements hold their area in "ref". For "f" that is the area of a shared or array
    // formula, which has to follow its cells. Elements without the attribute are passed over.
    for (const char* holder : {"hyperlink", "autoFilter", "sortState", "sortCondition", "f", "dimension"})
        for (pugi::xml_node node : descendants_named(root_, holder))
            changed |= shift_attribute_sqref(node, "ref", insertion, nullptr);
    // Extended conditional formats and validations keep their areas as element text,
    // and so do sparklines, whose one cell must stay one cell.
    for (pugi::xml_node node : descendants_named(root_, "sqref")) {
        const std::string_view owner = local_name(node.parent());
        const AreaList kind = owner == "conditionalFormatting" || owner == "dataValidation"
                                  ? AreaList::FormatsAndValidations
                                  : AreaList::Positions;
        if (const auto moved = shift_sqref_rows(node.text().get(), insertion, kind)) {
            node.text().set(moved->c_str());
            changed = true;
        }
    }

    // Manual page breaks: a break after a row that moved moves with it.
    for (pugi::xml_node brk : descendants_named(child_named(root_, "rowBreaks"), "brk")) {
        // A missing id reads as 0, which the test below leaves alone.
        const int id = int_attr(brk, "id", 0);
        const int moved = insertion.moved(id);
        if (id > 0 && moved != id && moved != 0) {
            set_attr(brk, "id", std::to_string(moved));
            changed = true;
        }
    }

    // Controls and embedded objects anchored to cells.
    for (pugi::xml_node anchor : descendants_named(root_, "anchor"))
        changed |= shift_anchor(anchor, anchor.attribute("moveWithCells").as_bool(false),
                                anchor.attribute("sizeWithCells").as_bool(false), insertion);
    return changed;
}

// Rewrites the references in formula text: cells, conditional formats, validations and sparklines.
// own_sheet is the name of this sheet, needed for references that name no sheet, so the call also
// makes sense on sheets other than the one receiving the rows.
bool WorksheetXml::shift_formulas(const RowInsertion& insertion, std::string_view own_sheet)
{
    // A sparkline draws the one row or column its data names; grown over a block of
    // rows, it would no longer be one.
    RowInsertion moving_only = insertion;
    moving_only.continues_row_above = false;
    bool changed = false;
    for (const char* holder : {"f", "formula", "formula1", "formula2"}) {
        for (pugi::xml_node node : descendants_named(root_, holder)) {
            const char* text = node.text().get();
            // Members of a shared group have no text of their own and follow the group's first
            // cell, which is why groups that no longer fit must be unshared before this.
            if (!*text)
                continue;
            const bool sparkline = local_name(node.parent()) == "sparkline";
            if (const auto moved = shift_formula_rows(text, own_sheet, sparkline ? moving_only : insertion)) {
                node.text().set(moved->c_str());
                changed = true;
            }
        }
    }
    return changed;
}

// Gives each cell of the affected groups its own formula. A shared formula holds only while all
// members move alike, and an insertion can break that. Returns whether any group was written out.
bool WorksheetXml::unshare_formulas(const RowInsertion& insertion, std::string_view own_sheet)
{
    // Every group referring to the insertion's sheet, and on that sheet every group the
    // insertion row cuts through, is written out. An insertion of no rows asks for all.
    const bool everything = insertion.count == 0;
    // Inserting a row at the very top moves all row references to that sheet, so a result from
    // shift_formula_rows() shows that the formula refers to it. The moved text itself is not used.
    const RowInsertion probe{insertion.sheet, 1, 1};
    const bool on_inserted_sheet = !everything && insertion.is_sheet(own_sheet);
    std::map<std::string, SharedGroup> groups;
    for (const auto& [r, row] : rows_) {
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            const pugi::xml_node f = child_named(c, "f");
            if (!is_shared_master(f))
                continue;
            bool split = everything || shift_formula_rows(f.text().get(), own_sheet, probe).has_value();
            if (!split && on_inserted_sheet) {
                const auto area = parse_range_name(f.attribute("ref").value());
                // A group over C2:C10 is cut by an insertion at row 5, since 1 < 4 and 9 >= 4. One
                // over C5:C10 moves as a whole and may stay shared.
                split = area && area->first_row < insertion.first_row - 1 && area->last_row >= insertion.first_row - 1;
            }
            int cr = 0, cc = 0;
            // The formula is copied as a string because the second pass overwrites the node it
            // came from, while later members still need the original.
            if (split && parse_cell_name(c.attribute("r").value(), cr, cc))
                groups[f.attribute("si").value()] = {cr, cc, f.text().get()};
        }
    }
    if (groups.empty())
        return false;
    for (const auto& [r, row] : rows_) {
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            pugi::xml_node f = child_named(c, "f");
            if (!f || std::strcmp(f.attribute("t").value(), "shared") != 0)
                continue;
            const auto group = groups.find(f.attribute("si").value());
            int cr = 0, cc = 0;
            if (group == groups.end() || !parse_cell_name(c.attribute("r").value(), cr, cc))
                continue;
            // The offset from the first cell moves the relative references: with "A1*2" in B1, the
            // member in B4 is 3 rows down and gets "A4*2". The first cell has offset 0, 0.
            const std::string own = translate_formula(group->second.formula, cr - group->second.row,
                                                      cc - group->second.col);
            f.remove_attribute("t");
            f.remove_attribute("si");
            f.remove_attribute("ref");
            f.text().set(own.c_str());
        }
    }
    return true;
}

// Gives the target row the look of the source row: row style, height, and cell styles from
// first_col to last_col inclusive. Values are not copied, and each style index passes through
// style_map before it is written.
void WorksheetXml::copy_row_style(int source_row, int target_row, int first_col, int last_col,
                                  const StyleMap& style_map)
{
    const pugi::xml_node source = row_node(source_row);
    pugi::xml_node target = ensure_row(target_row);
    const bool row_styled = source && source.attribute("customFormat").as_bool(false) && source.attribute("s");
    const int row_style = row_styled ? style_map(int_attr(source, "s", 0)) : 0;
    // The row's "s" counts only together with customFormat, so both are set or both removed.
    if (row_styled) {
        set_attr(target, "s", std::to_string(row_style));
        set_attr(target, "customFormat", "1");
    } else {
        target.remove_attribute("s");
        target.remove_attribute("customFormat");
    }
    // A source row without a recorded height leaves the target's height as it is.
    if (source && source.attribute("ht")) {
        set_attr(target, "ht", source.attribute("ht").value());
        if (source.attribute("customHeight"))
            set_attr(target, "customHeight", source.attribute("customHeight").value());
        else
            target.remove_attribute("customHeight");
    }
    for (int col = first_col; col <= last_col; ++col) {
        const pugi::xml_node from = cell(source_row, col);
        pugi::xml_node to = cell(target_row, col);
        if (!from && !to)
            continue; // both take the row's or the column's style
        // A target cell with no counterpart in the source takes the row's style, as the missing
        // source cell would have shown it.
        const int style = from ? style_map(int_attr(from, "s", 0)) : row_style;
        // A cell is created here only when the source has one, so the target row gains no needless
        // cells.
        if (!to)
            to = ensure_cell(target_row, col);
        // Style 0 is what a cell without the attribute has, so it is left unwritten.
        if (style == 0)
            to.remove_attribute("s");
        else
            set_attr(to, "s", std::to_string(style));
    }
}

// nullopt when the row is absent or records no height, meaning that the sheet's default or an
// automatic height applies.
std::optional<double> WorksheetXml::row_height(int row) const
{
    const pugi::xml_node r = row_node(row);
    if (!r || !r.attribute("ht"))
        return std::nullopt;
    return r.attribute("ht").as_double();
}

// nullopt goes back to automatic height and creates no row for it. A given height also sets
// customHeight, without which a program may fit the row to its content again.
void WorksheetXml::set_row_height(int row, std::optional<double> height)
{
    if (!height) {
        if (pugi::xml_node r = row_node(row)) {
            r.remove_attribute("ht");
            r.remove_attribute("customHeight");
        }
        return;
    }
    pugi::xml_node r = ensure_row(row);
    set_attr(r, "ht", number_text(*height));
    set_attr(r, "customHeight", "1");
}

// Recomputes the recorded used range from the cells present, empty ones included. Neither
// set_text() nor insert_rows() does this scan, so it belongs after the edits. A sheet that records
// no range gets none.
void WorksheetXml::update_dimension()
{
    pugi::xml_node dimension = child_named(root_, "dimension");
    if (!dimension)
        return;
    // Starts inside out, so that the first cell found sets all four bounds and a last_row still at
    // -1 means no cell was found.
    CellRange used{SHEET_MAX_ROWS, SHEET_MAX_COLS, -1, -1};
    for (const auto& [r, row] : rows_)
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            int cr = 0, cc = 0;
            if (c.type() != pugi::node_element || !parse_cell_name(c.attribute("r").value(), cr, cc))
                continue;
            used.first_row = std::min(used.first_row, cr);
            used.last_row = std::max(used.last_row, cr);
            used.first_col = std::min(used.first_col, cc);
            used.last_col = std::max(used.last_col, cc);
        }
    if (used.last_row < 0)
        used = CellRange{};
    set_attr(dimension, "ref", range_name(used));
}

} // namespace xlsx::detail
