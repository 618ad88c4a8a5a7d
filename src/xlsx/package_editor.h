#pragma once
#include "xlsx/workbook_reader.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Changes an existing workbook package (.xlsx, .xlsm, .xltx, .xltm) the way a
// spreadsheet application would, and saves it under a new name. Only the parts an edit
// touches are written anew; every other part of the package (the macro project,
// pictures, controls, printer settings, parts this editor does not know) is copied
// byte for byte, compressed data included.
//
// Rows and columns are 0-based, as in the reader. Every operation that can fail gives
// false (or nothing) and leaves the reason in error(). The editor is not thread-safe,
// but separate editors may run on separate threads.
//
// Any edit also asks spreadsheet applications to recalculate the whole workbook when
// it is opened (the cached results of formulas are stale after it) and drops the
// calculation chain, which names formula cells by position.
//
// Typical use (a template fill):
//   PackageEditor editor;
//   if (!editor.open(template_path)) ... editor.error()
//   const int sheet = editor.active_sheet();
//   editor.insert_rows_continuing(sheet, 16, 2);
//   editor.copy_row_style(sheet, 16, 17, 0, editor.last_used_column(sheet));
//   editor.set_text(sheet, 17, 1, "Nguyễn Văn A");
//   editor.save_as(output_path);
namespace xlsx {

class PackageEditor {
public:
    PackageEditor();
    ~PackageEditor();
    PackageEditor(const PackageEditor&) = delete;
    PackageEditor& operator=(const PackageEditor&) = delete;

    // Opens the package and reads its workbook part. The file is only read, never
    // written; it stays open until close() or the editor goes.
    bool open(const QString& path);
    void close();
    bool is_open() const;
    QString error() const;

    // --- workbook
    // Every sheet in tab order: worksheets, chart sheets, dialog and macro sheets.
    const std::vector<SheetInfo>& sheets() const;
    int sheet_index(const QString& name) const; // exact name, -1 when absent
    int active_sheet() const;
    // Makes a visible sheet the one shown on opening, and its tab the only selected one.
    bool set_active_sheet(int sheet);
    // Shows or hides a sheet. A workbook keeps at least one visible sheet; hiding the
    // active sheet makes the first visible sheet active.
    bool set_sheet_state(int sheet, SheetState state);

    // --- links to other workbooks
    struct ExternalLink {
        int number = 0; // the "[n]" formulas use for it, 1-based
        QString target; // the linked workbook as the package names it
    };
    // The workbooks this one takes values from, in the package's order.
    std::vector<ExternalLink> external_links();
    // Cuts link `number` off: every formula that reads from it is replaced by its stored
    // value (a shared formula with its whole group), names that refer to it become
    // #REF!, the link's parts go, and the links after it move up one number.
    bool break_external_link(int number);

    // --- defined names
    struct DefinedName {
        QString name;
        int local_sheet = -1; // the sheet a local name belongs to; -1 for the workbook
        QString formula;      // as stored, without "="
    };
    std::vector<DefinedName> defined_names();
    // False (with an error) when there is no such name.
    bool delete_defined_name(const QString& name, int local_sheet);
    // True when the name denotes cells of a sheet of this workbook (see is_range_formula).
    bool denotes_range(const DefinedName& name) const;

    // --- cells of a worksheet
    // A text cell (an inline string); an empty text clears the value. The cell keeps
    // its style; a formula there is replaced.
    bool set_text(int sheet, int row, int col, const QString& text);
    bool set_number(int sheet, int row, int col, double value);
    // Removes the value or formula, keeps the style.
    bool clear_value(int sheet, int row, int col);
    // The highest column holding a cell, with a value or only a format; -1 for none.
    int last_used_column(int sheet);

    // --- merged areas
    std::vector<CellRange> merged_ranges(int sheet);
    bool merge(int sheet, const CellRange& range);
    // False (with an error) when no merged area has exactly this extent.
    bool unmerge(int sheet, const CellRange& range);

    // --- rows
    // Inserts `count` empty rows before `row`: the rows from there down move with their
    // cells, styles and heights. References move as a spreadsheet application moves
    // them, in every sheet: formulas, defined names (the print area among them),
    // conditional formats, data validations, hyperlinks, the auto filter, tables,
    // comments, chart series, form-control links and drawing anchors; a range that
    // the insertion row cuts through grows. Merged areas starting at or below `row`
    // move; merged areas starting above it stay exactly as they are, even when they
    // reach into it. Shared formulas the insertion would tear apart are written out
    // cell by cell.
    bool insert_rows(int sheet, int row, int count);
    // Inserts `count` rows right below `row` that are to continue it, as a template's
    // data row is filled downwards: everything insert_rows(sheet, row + 1, count) does,
    // and besides, areas that end on `row` and start on or above it grow over the new
    // rows in formulas, defined names (the print area among them), conditional formats
    // and data validations. A single cell of `row` stays one cell in formulas, while
    // the formats and validations of a cell of `row` reach its copies.
    bool insert_rows_continuing(int sheet, int row, int count);
    // Gives each cell of `target_row` from first_col to last_col the look of the same
    // column in `source_row`: font, fill, border, alignment and number format (cell
    // protection is not copied), and the source row's own style and explicit height.
    bool copy_row_style(int sheet, int source_row, int target_row, int first_col, int last_col);
    std::optional<double> row_height(int sheet, int row);
    // nullopt goes back to the default height.
    bool set_row_height(int sheet, int row, std::optional<double> height);

    // Writes the edited package to `path` (through a temporary file in its folder,
    // replacing an existing file). `path` must not be the opened file. The editor stays
    // open, so it can be saved again.
    bool save_as(const QString& path);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace xlsx
