#pragma once
#include <QString>

// What the sidebar progress bar shows for set_progress(value, text).
struct ProgressDisplay {
    int value;      // 0..100
    QString format; // Qt progress-bar format: "%p%" is replaced by the percentage
};

// The value is truncated toward zero and clamped to 0..100 (NaN counts as 0); a
// non-empty text goes before the percentage.
ProgressDisplay progress_display(double value, const QString& text);
