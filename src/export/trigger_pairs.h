#pragma once
#include "core/settings_file.h"

#include <QString>

#include <functional>
#include <vector>

// Trigger pairs: "column X of a candidate row contains text T". A list of them decides
// which rows an automation (an export task, an offer button) takes by itself; a row
// qualifies only when it meets every pair. An empty list means the automation is off.
namespace trigger_pairs {

// The combo-box entry for "no column chosen"; never stored.
extern const QString NO_COLUMN;

struct TriggerPair {
    QString col;
    QString text;
    bool operator==(const TriggerPair&) const = default;
};

// The usable pairs of a stored settings object, both parts trimmed: the "triggers"
// array when there is one (even an empty one), otherwise the older flat keys
// trigger_col/trigger_text and trigger_col2/trigger_text2. Pairs with an empty part are
// dropped.
std::vector<TriggerPair> resolve_trigger_pairs(const ordered_json& config);

// The "triggers" array as stored.
ordered_json trigger_pairs_json(const std::vector<TriggerPair>& pairs);

// The text of one column of the row being matched.
using RowGetter = std::function<QString(const QString& column)>;

// True when the cell of every pair's column contains the pair's text as a plain
// substring, lower-cased on both sides (Unicode, so "Đ" matches "đ"); accents, inner
// blanks and punctuation must agree. A pair with a blank text never matches. Callers
// check beforehand that every pair's column exists.
bool row_matches_triggers(const RowGetter& row_get, const std::vector<TriggerPair>& pairs);

} // namespace trigger_pairs
