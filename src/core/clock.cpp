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

ManualClock::ManualClock(const QDateTime& start) : now_(start), previous_(g_clock) { g_clock = this; }

ManualClock::~ManualClock() { g_clock = previous_; }
