/*
 * Holds the ordered list of background features that begin after the main window is up, and runs
 * through it. Each entry pairs a call on the window with the console text for its failure, so the
 * loop needs to know nothing about the features.
 */
#include "app/deferred_starts.h"

#include "core/console.h"
#include "email/email_send.h"
#include "export/export2.h"
#include "import/import3.h"
#include "offer/offer_automation.h"
#include "schedule/reminder_checks.h"
#include "sync/team_sync.h"

#include <exception>

// A timed feature joins the start-up with one line here: the team-sync inbox first,
// then the scheduled checks (reminders, offers, e-mail, export tasks, interview results).
const std::vector<DeferredStart>& deferred_starts()
{
    // The lambdas take the window as an argument and capture nothing, so the list does not depend
    // on a particular window.
    static const std::vector<DeferredStart> starts{
        {[](HostWindow& host) { dongbo::process_inbox_at_start(host); }, dongbo::START_FAILURE_LINE},
        {[](HostWindow& host) { cauhinh11::start_reminder_checker(host); },
         "Bỏ qua khởi động Hẹn giờ nhắc việc: %1"},
        {[](HostWindow& host) { offer::start_offer_automation_checker(host); },
         "Bỏ qua khởi động Tự động tạo offer: %1"},
        {[](HostWindow& host) { email_send::start_email_automation_checker(host); },
         "Bỏ qua khởi động Tự động gửi email: %1"},
        {[](HostWindow& host) { export2::start_export_automation_checker(host); },
         "Bỏ qua khởi động Tự động chạy tác vụ export: %1"},
        {[](HostWindow& host) { import3::start_import3_automation_checker(host); },
         "Bỏ qua khởi động Tự động import kết quả phỏng vấn: %1"},
    };
    return starts;
}

void run_deferred_starts(HostWindow& host)
{
    for (const DeferredStart& start : deferred_starts()) {
        try {
            start.run(host);
        } catch (const std::exception& e) {
            // Both texts are read as UTF-8 before they are joined: a reason of "no file" for the
            // offer entry prints "Bỏ qua khởi động Tự động tạo offer: no file".
            console_line(QString::fromUtf8(start.failure_line).arg(QString::fromUtf8(e.what())));
        }
    }
}
