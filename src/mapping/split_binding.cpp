/*
 * Remembers which table rows stand for a split spec by keeping each spec with its display text,
 * then comparing that text with the cell when saving.
 */
#include "mapping/split_binding.h"

#include "mapping/mapping_engine.h"

QString SplitBindings::bind(int row, const ordered_json& spec)
{
    Kept kept{spec, mapping_engine::describe_split_spec(spec)};
    // Copied first because the move below empties kept.
    const QString display = kept.display;
    kept_[row] = std::move(kept);
    return display;
}

QString SplitBindings::show(int row, const ordered_json& stored)
{
    if (stored.is_object())
        return bind(row, stored);
    // Otherwise an older split with the same text would be saved instead.
    drop(row);
    return json_text(stored);
}

bool SplitBindings::holds_split(int row, const QString& cell_text) const
{
    const auto it = kept_.find(row);
    return it != kept_.end() && cell_text.trimmed() == it->second.display;
}

ordered_json SplitBindings::spec_for_save(int row, const QString& cell_text) const
{
    if (holds_split(row, cell_text))
        return kept_.at(row).spec;
    return to_std(cell_text.trimmed());
}
