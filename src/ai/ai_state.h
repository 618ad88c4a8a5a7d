#pragma once
#include <QPointer>
#include <QTimer>

// What the AI features keep on the host window beside their runs (which the window's
// long runs hold): the pending retry of a CV extraction after a quota answer.
namespace ai {

struct AiState {
    QPointer<QTimer> import4_retry_timer;
};

} // namespace ai
