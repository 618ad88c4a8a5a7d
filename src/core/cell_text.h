#pragma once
#include "core/input_limits.h"

#include <QString>

// `text` as a spreadsheet cell can hold it: cut at input_limits::CELL_MAX_CHARS, and one
// unit shorter when the cut would split a character written as a surrogate pair.
inline QString cut_to_cell_limit(const QString& text)
{
    if (text.size() <= input_limits::CELL_MAX_CHARS)
        return text;
    qsizetype length = input_limits::CELL_MAX_CHARS;
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}
