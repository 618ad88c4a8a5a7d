#include "actions/progress.h"

#include <algorithm>
#include <cmath>

ProgressDisplay progress_display(double value, const QString& text)
{
    // Clamp before converting: a huge double does not fit an int.
    const double whole = std::isnan(value) ? 0.0 : std::clamp(std::trunc(value), 0.0, 100.0);
    return {int(whole), text.isEmpty() ? QStringLiteral("%p%") : text + QStringLiteral(" - %p%")};
}
