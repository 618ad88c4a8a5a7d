#pragma once
#include "core/candidate_table.h"
#include "email/email_merge.h"
#include "platform/mail_client.h"
#include "schedule/scheduled_check.h"

#include <QString>

#include <functional>
#include <vector>

class HostWindow;
class LongRun;
class QTimer;

// Sending the templates' mails through the mail layer: the ten send buttons of the
// EMAIL box and the daily e-mail automation.
namespace email_send {

inline constexpr const char* EMAIL_AUTOMATION_LABEL = "Tự động gửi email";

// Kept on the host window for the run: the automation's check timer and the rows it
// already mailed today, keyed "{template name}|{row index}|{day}".
struct EmailAutomationState {
    QTimer* timer = nullptr;
    FiredKeySet fired{ROW_AUTOMATION_FIRED_KEY_LIMITS};
};

// Creates and hands over one mail: To, CC (when set), subject, body, each attachment
// that exists, the deferred time now + delay and a save when the delay is above 0, then
// the send. The first failing call ends it with its reason. The names of listed files
// that were not there, and so went without, are added to `left_out`.
MailResult send_one(MailClient& mail, const RecipientRecord& recipient, int delay_minutes,
                    QStringList* left_out = nullptr);

// The mails of one template: its records, sent with its delay.
struct MailList {
    std::vector<RecipientRecord> recipients;
    int delay_minutes = 5;
    // Called for each mail handed over (the automation remembers its row for the day).
    std::function<void(const RecipientRecord&)> handed_over;
};

// Sends the lists' records one mail per turn of the event loop, so the window keeps
// answering: a run of the window (kind "email", one at a time) that can be stopped
// between mails. A failing mail is a console line and the others go on. At the end each
// list's summary, in the mail layer's words, gives what was handed over (after the line
// of a stop) and names the mails that failed and those that went without some of their
// files. `silent` (the automation) shows no box and reports on the console only;
// otherwise the summary (or why the mail layer cannot be used, or that a sending is
// going on) is a message box. Null when nothing was started.
LongRun* send_recipients(HostWindow& app, std::vector<MailList> lists, bool silent);
LongRun* send_recipients(HostWindow& app, const std::vector<RecipientRecord>& recipients, int delay_minutes,
                         bool silent);

// The whole flow of one send button ("Email1" ... "Email10").
void run_email_for_button(HostWindow& gui, const QString& button_name);

// One check of the automation (every 20 s): each ready template whose time is now mails
// the rows meeting its conditions that it has not mailed today.
void check_and_fire_email_automation(HostWindow& app);
// Starts that check and the mail layer's outbox delivery, once per main window.
bool start_email_automation_checker(HostWindow& app);

} // namespace email_send

// The send buttons of the EMAIL box.
namespace Email1 { void run_email(HostWindow& gui); }
namespace Email2 { void run_email(HostWindow& gui); }
namespace Email3 { void run_email(HostWindow& gui); }
namespace Email4 { void run_email(HostWindow& gui); }
namespace Email5 { void run_email(HostWindow& gui); }
namespace Email6 { void run_email(HostWindow& gui); }
namespace Email7 { void run_email(HostWindow& gui); }
namespace Email8 { void run_email(HostWindow& gui); }
namespace Email9 { void run_email(HostWindow& gui); }
namespace Email10 { void run_email(HostWindow& gui); }
