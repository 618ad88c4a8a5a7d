#pragma once
#include <QMetaObject>
#include <QTimer>

// Runs what a pending single-shot timer would run, now, instead of waiting for it.
// False when the timer was not running.
inline bool fire_timer(QTimer& timer)
{
    if (!timer.isActive())
        return false;
    timer.stop();
    return QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection);
}

// One timeout of a repeating timer, now; the timer keeps running.
inline bool tick_timer(QTimer& timer)
{
    if (!timer.isActive())
        return false;
    return QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection);
}
