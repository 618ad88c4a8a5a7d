#pragma once
#include "core/settings_file.h"

#include <QString>

#include <map>

// The split specs behind the rows of a mapping table. A table cell holds text; a row
// that was given a split spec shows its display text, and it holds that split spec
// only while the cell's trimmed text is still exactly that display text. Typing into
// the cell, or appending to it with an operator button, turns it into a text spec.
class SplitBindings {
public:
    // Keeps `spec` for `row`; gives the display text to put into the row's cell.
    QString bind(int row, const ordered_json& spec);
    void drop(int row) { kept_.erase(row); }
    // The text a stored spec shows in its row; an object is shown by its display text
    // and kept for the row.
    QString show(int row, const ordered_json& stored);
    bool holds_split(int row, const QString& cell_text) const;
    // What saving stores for the row: the kept split spec while the binding holds, else
    // the trimmed cell text.
    ordered_json spec_for_save(int row, const QString& cell_text) const;

private:
    struct Kept {
        ordered_json spec;
        QString display;
    };
    std::map<int, Kept> kept_;
};
