#pragma once
#include "schedule/scheduled_check.h"

#include <QString>

class HostWindow;
class QTimer;

// "⏰  Hẹn giờ nhắc việc": the reminder list dialog, the reminder check and its pop-ups.
namespace cauhinh11 {

inline constexpr const char* REMINDER_FEATURE_LABEL = "Hẹn giờ nhắc việc";

// Kept on the host window for the run: the check timer and what already popped up.
struct ReminderState {
    QTimer* timer = nullptr;
    FiredKeySet fired{REMINDER_FIRED_KEY_LIMITS};
};

// Opens the reminder dialog without blocking the main window.
void run(HostWindow& app);

// Starts the reminder check every 20 s (once per main window). Guarded: a failure is a
// console line, never an error for the caller. True when the timer runs.
bool start_reminder_checker(HostWindow& app);

// One reminder check: fires each reminder due in this minute, once.
void _check_and_fire_reminders(HostWindow& app);

// Shows one reminder pop-up over the main window, non-modal, until the user closes it.
void _show_reminder_popup(HostWindow& app, const QString& note, const QString& time);

} // namespace cauhinh11
