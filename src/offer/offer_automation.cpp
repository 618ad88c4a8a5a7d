#include "offer/offer_automation.h"

#include "actions/host_window.h"
#include "offer/offer_common.h"
#include "schedule/check_timer.h"

namespace offer {

namespace {

bool matches_at(const CandidateTable& table, int position, const std::vector<trigger_pairs::TriggerPair>& pairs)
{
    return trigger_pairs::row_matches_triggers(
        [&](const QString& column) { return table.cell_at(position, table.column_position(column)); }, pairs);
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
        if (entry.triggers.empty() || entry.schedule_time.isEmpty() || entry.schedule_time != moment.slot)
            continue;
        QStringList columns;
        for (const trigger_pairs::TriggerPair& pair : entry.triggers)
            columns << pair.col;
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
    for (const DueOffer& run : take_due_offers(config, host.df_main(), state.fired, read_check_moment()))
        offer_common::run_offer_for(host, run.button, run.rows);
    state.fired.trim();
}

bool start_offer_automation_checker(HostWindow& host)
{
    return start_scheduled_check(host, host.feature_state().get<offer_common::OfferState>().timer,
                                 {QString::fromUtf8(OFFER_AUTOMATION_LABEL), check_and_fire_offer_automation,
                                  CHECK_INTERVAL_MS});
}

} // namespace offer
