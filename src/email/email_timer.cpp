#include "actions/host_window.h"
#include "email/email_send.h"
#include "platform/mail_client.h"
#include "schedule/check_timer.h"

namespace email_send {

bool start_email_automation_checker(HostWindow& app)
{
    // Deferred mails of an earlier run leave from here on too, whether or not any
    // template has an automation.
    app.mail_client().start_outbox_delivery();
    return start_scheduled_check(app, app.feature_state().get<EmailAutomationState>().timer,
                                 {QString::fromUtf8(EMAIL_AUTOMATION_LABEL), check_and_fire_email_automation});
}

} // namespace email_send
