/*
 * Keeps one process-wide clock pointer that starts at the system clock, is never null and does not
 * own its target.
 */
#include "core/clock.h"

namespace {
class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
SystemClock g_system;
Clock* g_clock = &g_system;
} // namespace

Clock& app_clock() { return *g_clock; }

Clock* install_clock(Clock* clock)
{
    Clock* previous = g_clock;
    g_clock = clock ? clock : &g_system;
    return previous;
}
