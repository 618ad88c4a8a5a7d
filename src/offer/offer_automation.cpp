/*
 * Finds the offers due at the current time slot and starts them as one automatic run. The timer
 * calls check_and_fire_offer_automation, which reads the settings, lets take_due_offers pick rows
 * and turns each button's rows into a plan. The fired keys in OfferState stop a row from going out
 * twice for a button on one day; they are written after the run has started, or at once for an
 * entry that yields no plan.
 */
#include "offer/offer_automation.h"

#include "actions/host_window.h"
#include "offer/offer_common.h"
#include "schedule/check_timer.h"

#include <optional>

namespace offer {

namespace {

// Works on a row's position, not its row index; the column is looked up by name for each pair.
bool matches_at(const CandidateTable& table, int position, const std::vector<trigger_pairs::TriggerPair>& pairs)
{
    return trigger_pairs::row_matches_triggers(
        [&](const QString& column) { return table.cell_at(position, table.column_position(column)); }, pairs);
}

void remember_fired(FiredKeySet& fired, const DueOffer& due, const QString& day)
{
    for (CandidateTable::RowIndex row : due.rows)
        fired.add(row_fired_key(due.button, row, day));
}

} // namespace

std::vector<CandidateTable::RowIndex> rows_matching(const CandidateTable& table,
                                                    const std::vector<trigger_pairs::TriggerPair>& pairs)
{
    std::vector<CandidateTable::RowIndex> rows;
    for (int position = 0; position < table.row_count(); ++position)
        if (matches_at(table, position, pairs))
            rows.push_back(table.row_index_at(position));
    return rows;
}

std::vector<DueOffer> take_due_offers(const OfferConfig& config, const CandidateTable& table, FiredKeySet& fired,
                                      const CheckMoment& moment)
{
    std::vector<DueOffer> due;
    if (!is_table_loaded(table))
        return due;
    for (const auto& [button, entry] : config.automation) {
        // The time is compared as text with the slot of this check, so an entry is due while the
        // two are equal and not afterwards.
        if (entry.triggers.empty() || entry.schedule_time.isEmpty() || entry.schedule_time != moment.slot)
            continue;
        QStringList columns;
        for (const trigger_pairs::TriggerPair& pair : entry.triggers)
            columns << pair.col;
        // The predicate gets positions, while the result holds row indexes. The pairs are captured
        // by an initialiser because C++17 lambdas cannot capture the structured binding entry
        // directly.
        std::vector<CandidateTable::RowIndex> rows =
            take_due_rows(table, fired, button, moment.day, columns,
                          [&, &pairs = entry.triggers](int position) { return matches_at(table, position, pairs); });
        if (!rows.empty())
            due.push_back({button, std::move(rows)});
    }
    return due;
}

void check_and_fire_offer_automation(HostWindow& host)
{
    const OfferConfig config = load_offer_config();
    if (config.automation.empty())
        return;
    offer_common::OfferState& state = host.feature_state().get<offer_common::OfferState>();
    const CheckMoment moment = read_check_moment();
    // The rows are taken on a copy of the memory: they count as fired once their run has
    // started, so a run refused because another offer run is going on fires at the next
    // check.
    FiredKeySet taken = state.fired;
    std::vector<offer_common::OfferPlan> plans;
    std::vector<DueOffer> planned;
    for (DueOffer& due : take_due_offers(config, host.df_main(), taken, moment)) {
        // Passing the rows makes the plan an automatic one, so refusals go to the console and no
        // box waits for an answer.
        std::optional<offer_common::OfferPlan> plan = offer_common::plan_offer(host, due.button, due.rows);
        if (plan) {
            plans.push_back(std::move(*plan));
            // Moved after plan_offer has read its rows. planned gets one entry for each entry of
            // plans, so it lists just what the run will cover.
            planned.push_back(std::move(due));
        } else {
            // Refused by the settings (told on the console): not tried again today.
            remember_fired(state.fired, due, moment.day);
        }
    }
    // A null result means that no run began; the keys then stay out of state.fired.
    if (!plans.empty() && offer_common::start_offer_run(host, std::move(plans), true))
        for (const DueOffer& due : planned)
            remember_fired(state.fired, due, moment.day);
    state.fired.trim();
}

bool start_offer_automation_checker(HostWindow& host)
{
    return start_scheduled_check(host, host.feature_state().get<offer_common::OfferState>().timer,
                                 {QString::fromUtf8(OFFER_AUTOMATION_LABEL), check_and_fire_offer_automation,
                                  CHECK_INTERVAL_MS});
}

} // namespace offer
