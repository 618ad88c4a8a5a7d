#pragma once
#include "schedule/scheduled_check.h"

#include <QString>

#include <functional>

class HostWindow;
class QTimer;

// A timed feature as the check timer runs it.
struct ScheduledCheck {
    // The feature's name in console lines ("Hẹn giờ nhắc việc", "Tự động tạo offer", ...).
    QString label;
    // Reads the feature's settings anew, compares them with read_check_moment() and fires.
    std::function<void(HostWindow&)> check;
    int interval_ms = CHECK_INTERVAL_MS;
};

// Starts the feature's repeating check as a child of the host window and stores the
// timer in `timer` (the feature's member of the host window's state). The first check
// comes one interval later. Runs inside the start guard: a failure writes
// "Bỏ qua khởi động {label}: {error}" and leaves this feature without checks. A feature
// whose timer already runs is not started twice. True when the timer runs.
bool start_scheduled_check(HostWindow& host, QTimer*& timer, const ScheduledCheck& feature);

// Runs one check. An error escaping it becomes a console line, so it neither ends the
// program nor stops the timer.
void run_check_guarded(HostWindow& host, const ScheduledCheck& feature);
