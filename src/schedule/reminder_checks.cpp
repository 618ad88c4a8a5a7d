/*
 * Opens the reminder dialog and runs the periodic reminder check. The timer and the set of fired
 * keys live in the host window's feature state, so they carry over from one check to the next.
 */
#include "schedule/reminder_checks.h"

#include "actions/host_window.h"
#include "actions/prompts.h"
#include "schedule/check_timer.h"
#include "schedule/reminder_dialog.h"
#include "schedule/reminders.h"

namespace cauhinh11 {

void run(HostWindow& app)
{
    auto* dialog = new ReminderDialog(app, app.widget());
    // The main window only keeps a reference while a dialog is open; the dialog goes
    // when it is closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    app.show_nonmodal_dialog(dialog);
}

bool start_reminder_checker(HostWindow& app)
{
    return start_scheduled_check(app, app.feature_state().get<ReminderState>().timer,
                                 {QString::fromUtf8(REMINDER_FEATURE_LABEL), _check_and_fire_reminders});
}

void _check_and_fire_reminders(HostWindow& app)
{
    // Loaded at each check, so a list saved in the dialog takes effect without restarting the
    // timer.
    const ReminderConfig cfg = load_reminder_config();
    if (cfg.reminders.empty())
        return;
    // One moment serves the whole list, so all reminders are compared with the same time.
    const CheckMoment moment = read_check_moment();
    FiredKeySet& fired = app.feature_state().get<ReminderState>().fired;
    for (const Reminder& r : take_due_reminders(cfg, moment, fired))
        _show_reminder_popup(app, r.note, r.time);
    fired.trim();
}

void _show_reminder_popup(HostWindow& app, const QString& note, const QString& time)
{
    app.prompts().notice(app.widget(), QStringLiteral("⏰ Nhắc việc"), reminder_popup_text(time, note));
}

} // namespace cauhinh11
