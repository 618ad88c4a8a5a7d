#pragma once
#include <QDateTime>

// Local date and time. Scheduled checks ask this clock, so tests can run them at any minute.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

Clock& app_clock();

// Installs a settable clock for its lifetime.
class ManualClock : public Clock {
public:
    explicit ManualClock(const QDateTime& start);
    ~ManualClock() override;
    QDateTime now() const override { return now_; }
    void set(const QDateTime& t) { now_ = t; }
    void advance_secs(qint64 s) { now_ = now_.addSecs(s); }

private:
    QDateTime now_;
    Clock* previous_;
};
