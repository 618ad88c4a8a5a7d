#pragma once
#include "xlsx/formula_refs.h"
#include "xlsx/workbook_reader.h"

#include <pugixml.hpp>

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The XML side of the package editor: lookups by local name, and one worksheet part
// as a DOM with the edits a template fill needs. Internal to the package editor.
namespace xlsx::detail {

std::string_view local_name(pugi::xml_node node);
// First element child with this local name (any namespace prefix).
pugi::xml_node child_named(pugi::xml_node node, std::string_view local);
// Every element below `node` (not `node` itself) with this local name, in document order.
std::vector<pugi::xml_node> descendants_named(pugi::xml_node node, std::string_view local);
// The namespace prefix of an element's name with its colon ("x:"), or "".
std::string prefix_of(pugi::xml_node node);
// "A1" style name of a 0-based cell.
std::string cell_name(int row, int col);
// 0-based row and column of "B7" (no "$"); false when it is not one cell.
bool parse_cell_name(std::string_view text, int& row, int& col);
// A1 range text of a 0-based range ("B2" for one cell).
std::string range_name(const CellRange& range);
std::optional<CellRange> parse_range_name(std::string_view text);

// Moves an object anchored to cells (<from>/<to> corners with 0-based <row>) for rows
// inserted: it moves when it starts at or below the insertion row; an object that
// sizes with its cells grows when the insertion row cuts through it. True when it moved.
bool shift_anchor(pugi::xml_node anchor, bool move_with_cells, bool size_with_cells, const RowInsertion& insertion);

// Gives the style a copied cell gets for the style of its source (cellXfs indexes).
using StyleMap = std::function<int(int source_style)>;

class WorksheetXml {
public:
    // Takes a parsed worksheet part; false when its root is not a worksheet. Rows and
    // cells written without their position get it, so every later lookup can rely on it.
    bool attach(pugi::xml_document& doc);

    // The cell element, null when the sheet holds none there.
    pugi::xml_node cell(int row, int col) const;
    pugi::xml_node row_node(int row) const;

    void set_text(int row, int col, const QString& text);
    void set_number(int row, int col, double value);
    // Drops value and formula, keeps the style. False when there was nothing to drop.
    bool clear_value(int row, int col);

    // Highest column of any cell element (a value or only a format), -1 without cells.
    int last_column() const;
    std::vector<CellRange> merged_ranges() const;
    bool merge(const CellRange& range);
    bool unmerge(const CellRange& range);

    // The last row holding a row element, -1 when none.
    int last_row() const;
    // Moves the rows at and below the insertion down with their cells, styles and
    // heights, and everything on this sheet that names cells by position: merged areas
    // starting at or below the insertion row (areas starting above stay as they are),
    // conditional formats, data validations, hyperlinks, the auto filter, array
    // formula ranges, page breaks, control anchors and the recorded used range. When
    // the insertion continues the row above it, only the areas of conditional formats
    // and data validations grow over the new rows; the others are moved as usual.
    // Formulas are moved separately (shift_formulas), since other sheets hold them too.
    // False when nothing here changed.
    bool insert_rows(const RowInsertion& insertion);
    // Moves the references of every formula on this sheet (cells, conditional formats,
    // data validations, their extended forms, sparklines; a sparkline's data never
    // grows with a continued row). `own_sheet` names this sheet.
    bool shift_formulas(const RowInsertion& insertion, std::string_view own_sheet);
    // Writes out the members of shared formula groups that an insertion into the
    // insertion's sheet would tear apart, each with its own formula. `own_sheet` names
    // this sheet. False when no group was touched.
    bool unshare_formulas(const RowInsertion& insertion, std::string_view own_sheet);

    // Gives every cell of the target row from first_col to last_col the style of the
    // same column in the source row (through `style_map`), and the source row's own
    // style and explicit height. Values are not copied.
    void copy_row_style(int source_row, int target_row, int first_col, int last_col, const StyleMap& style_map);
    std::optional<double> row_height(int row) const;
    void set_row_height(int row, std::optional<double> height);

    // Makes the recorded used range match the cells; call before writing the part.
    void update_dimension();

private:
    pugi::xml_node ensure_row(int row);
    pugi::xml_node ensure_cell(int row, int col);
    pugi::xml_node add_element(pugi::xml_node parent, std::string_view local);
    pugi::xml_node insert_sheet_element(std::string_view local);
    void index_rows();

    pugi::xml_node root_;
    pugi::xml_node data_;
    std::string prefix_;
    std::map<int, pugi::xml_node> rows_; // 0-based row number -> row element
};

} // namespace xlsx::detail
