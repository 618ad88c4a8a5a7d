/*
 * Turns stored settings into trigger pairs and back, and tests a row against them. Reading passes
 * through keep_pair(), which trims and filters, so both storage forms give pairs of the same
 * shape.
 */
#include "export/trigger_pairs.h"

namespace trigger_pairs {

const QString NO_COLUMN = QStringLiteral("— Không dùng —");

namespace {
void keep_pair(std::vector<TriggerPair>& pairs, const QString& col, const QString& text)
{
    const QString c = col.trimmed();
    const QString t = text.trimmed();
    if (!c.isEmpty() && !t.isEmpty())
        pairs.push_back({c, t});
}
} // namespace

std::vector<TriggerPair> resolve_trigger_pairs(const ordered_json& config)
{
    std::vector<TriggerPair> pairs;
    if (!config.is_object())
        return pairs;
    if (const auto list = config.find("triggers"); list != config.end() && list->is_array()) {
        for (const ordered_json& item : *list)
            if (item.is_object())
                keep_pair(pairs, json_text(item, "col"), json_text(item, "text"));
        // Leaving here even with no pairs found keeps flat keys stored beside the array from
        // bringing removed pairs back.
        return pairs;
    }
    keep_pair(pairs, json_text(config, "trigger_col"), json_text(config, "trigger_text"));
    keep_pair(pairs, json_text(config, "trigger_col2"), json_text(config, "trigger_text2"));
    return pairs;
}

ordered_json trigger_pairs_json(const std::vector<TriggerPair>& pairs)
{
    ordered_json list = ordered_json::array();
    for (const TriggerPair& p : pairs)
        list.push_back(ordered_json{{"col", to_std(p.col)}, {"text", to_std(p.text)}});
    return list;
}

bool row_matches_triggers(const RowGetter& row_get, const std::vector<TriggerPair>& pairs)
{
    for (const TriggerPair& pair : pairs) {
        const QString wanted = pair.text.trimmed().toLower();
        // The blank check has to come first: contains() is true for an empty string, so a blank
        // pair would otherwise match every row.
        if (wanted.isEmpty() || !row_get(pair.col).toLower().contains(wanted))
            return false;
    }
    // An empty list also gets here and yields true, so whether the automation is on must be
    // decided before the call.
    return true;
}

} // namespace trigger_pairs
