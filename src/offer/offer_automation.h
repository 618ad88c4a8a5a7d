#pragma once
#include "core/candidate_table.h"
#include "offer/offer_config.h"
#include "schedule/scheduled_check.h"

#include <vector>

class HostWindow;

// The timed offer run: every 20 s the offer settings are read again, and at a button's
// time the rows matching all its trigger pairs (not yet fired for it today) get their
// offers made in automatic mode, off the interface thread.
namespace offer {

inline constexpr const char* OFFER_AUTOMATION_LABEL = "Tự động tạo offer";

struct DueOffer {
    QString button;
    std::vector<CandidateTable::RowIndex> rows;
};
// The runs due at `moment`, in file order; their rows are recorded in `fired` as they
// are taken. Entries without pairs or time never fire; an entry naming a column the
// table lacks is skipped for this check.
std::vector<DueOffer> take_due_offers(const OfferConfig& config, const CandidateTable& table, FiredKeySet& fired,
                                      const CheckMoment& moment);

// The rows of the table, from the top, that match every pair of the list.
std::vector<CandidateTable::RowIndex> rows_matching(const CandidateTable& table,
                                                    const std::vector<trigger_pairs::TriggerPair>& pairs);

// One check: one run makes the offers due this minute, button after button. When
// another offer run is going on it is refused (a console line) and its rows stay due.
void check_and_fire_offer_automation(HostWindow& host);
// Starts the check every 20 s (once per host window). True when the timer runs.
bool start_offer_automation_checker(HostWindow& host);

} // namespace offer
