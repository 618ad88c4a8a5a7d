#pragma once
#include "actions/long_run.h"
#include "core/candidate_table.h"
#include "platform/spreadsheet_app.h"
#include "schedule/scheduled_check.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class HostWindow;
class QTimer;

// The generator behind the ten offer buttons: for each chosen candidate a copy of the
// offer template with the name in DS!A1, only the button's sheet showing, saved as
// "{name}.xlsm" in the download folder with a PDF of that sheet beside it. The template
// itself is never written. The spreadsheet application does the work, one instance per
// button run, on a thread of its own (LongRun) so the window keeps answering; the
// settings and the names are read before, on the interface thread.
namespace offer_common {

// One offer run at a time, by a button, a test run or the clock.
inline constexpr const char* OFFER_RUN_KIND = "offer";

inline constexpr const char* DS_SHEET = "DS";
inline constexpr const char* DS_CELL = "A1";
// A call the application refuses as busy is made again, at most this often in all,
// after this pause.
inline constexpr int COM_RETRIES = 6;
inline constexpr int COM_RETRY_DELAY_MS = 700;

// Waits between attempts of a refused call.
using RetryWait = std::function<void(int ms)>;

// Kept on the host window for its life: the offer check's timer, the rows it fired
// today (_offer_auto_fired_keys), and how a run waits before trying a refused call
// again (empty: the thread sleeps). A run takes its own copy of `retry_wait` when it
// starts and calls it on the run's thread.
struct OfferState {
    QTimer* timer = nullptr;
    FiredKeySet fired{ROW_AUTOMATION_FIRED_KEY_LIMITS};
    RetryWait retry_wait;
};

// One run for button `button` ("offer1" ... "offer10"). Without `indexes` (a button
// press) the ticked rows are the candidates and everything is told in message boxes;
// with nothing ticked the template alone is copied to the download folder. With
// `indexes` (a timed or test run) exactly those rows are the candidates and everything
// is written as "[offer tự động] " console lines. The run goes on after the return;
// null when none started (refused, nothing to make, or another offer run going on).
LongRun* run_offer_for(HostWindow& host, const QString& button,
                       const std::optional<std::vector<CandidateTable::RowIndex>>& indexes = std::nullopt);

// One button run's work once the application runs: an offer per non-empty name, in
// order.
struct OfferJob {
    QString template_path;
    QString sheet;
    QStringList names; // trimmed; empty ones are skipped
    QString downloads;
    QString temp;
    RetryWait wait;
    // The application's words for a copy it could not save into the download folder.
    QString download_refused;
};
struct OfferRunResult {
    QStringList made;   // the .xlsm files made
    QStringList errors; // "{name}: {reason}"
};
// Where a run tells how far it is and learns whether to stop; the candidates of all the
// buttons of one run are numbered together.
struct OfferProgress {
    RunControl& control;
    int done = 0;
    int total = 0;
};
// Stops before a candidate when `progress` asks to; the offers made so far are kept,
// their PDFs written.
OfferRunResult make_offers(SpreadsheetSession& session, const OfferJob& job, OfferProgress* progress = nullptr);

// What one button's run works on, read from the settings and the table.
struct OfferPlan {
    QString button;
    OfferJob job;
    QString skipped; // why some rows make no offer (no name), or ""
};
// Checks the settings and reads the candidates' names for one button. A refusal is told
// (a box, or with `indexes` a console line); nullopt then and when there is nothing to
// make (a button press with nothing ticked copies the template instead).
std::optional<OfferPlan> plan_offer(HostWindow& host, const QString& button,
                                    const std::optional<std::vector<CandidateTable::RowIndex>>& indexes);
// Makes the offers of the plans one button after another off the interface thread, and
// tells the outcome of each when the run ends: in boxes, or when `automatic` in console
// lines. Null when another offer run is going on (which the user is told of).
LongRun* start_offer_run(HostWindow& host, std::vector<OfferPlan> plans, bool automatic);



// Makes the call; while it is refused as busy (is_spreadsheet_busy) and fewer than
// `retries` attempts were made, waits `delay_ms` and calls again. The last failure is
// left in *error.
bool _com_retry(const std::function<bool(SpreadsheetError*)>& call, SpreadsheetError* error, const RetryWait& wait,
                int retries = COM_RETRIES, int delay_ms = COM_RETRY_DELAY_MS);

// Breaks every link to another workbook; failures leave that link.
void _strip_external_links(SpreadsheetWorkbook& book);
// Deletes every defined name that is broken: its formula holds #REF!, #NAME? or a
// reference into another workbook ("[1]"), cannot be read, or denotes no cells.
void _strip_broken_defined_names(SpreadsheetWorkbook& book);

struct SavedCopy {
    QString path;
    bool in_temp_folder = false;
};
// SaveAs under a free name for the candidate in the download folder, or, when the
// application may not write there, in the temporary folder.
std::optional<SavedCopy> _saveas_with_fallback(SpreadsheetWorkbook& book, const QString& name,
                                               const QString& downloads, const QString& temp,
                                               const RetryWait& wait, SpreadsheetError* error);

// Copies the template as it is (content and modification time) to a free name in the
// download folder and tells the user. Throws when the copy fails, for the button's error
// box.
void _copy_template_only(HostWindow& host, const QString& template_path);

} // namespace offer_common
