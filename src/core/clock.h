#pragma once
#include <QDateTime>

// Local date and time. Scheduled checks ask this clock, so tests can run them at any minute.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

// The clock every module asks; the system clock unless another was installed.
Clock& app_clock();
// Makes `clock` the program's clock (nullptr: the system clock again); gives the previous one.
Clock* install_clock(Clock* clock);
