#pragma once
#include "core/clock.h"

// A settable clock, installed as the program's clock for its lifetime.
class ManualClock : public Clock {
public:
    explicit ManualClock(const QDateTime& start) : now_(start), previous_(install_clock(this)) {}
    ~ManualClock() override { install_clock(previous_); }
    QDateTime now() const override { return now_; }
    void set(const QDateTime& t) { now_ = t; }
    void advance_secs(qint64 s) { now_ = now_.addSecs(s); }

private:
    QDateTime now_;
    Clock* previous_;
};
