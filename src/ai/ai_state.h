#pragma once
#include "ai/ai_workers.h"

#include <QList>
#include <QPointer>
#include <QTimer>

// What the AI features keep on the host window: the running workers and the pending
// retry of a CV extraction. Workers still running when the window goes are stopped and
// waited for, so no thread outlives it.
namespace ai {

struct AiState {
    AiState() = default;
    AiState(const AiState&) = delete;
    AiState& operator=(const AiState&) = delete;
    ~AiState()
    {
        for (const QPointer<AiWorker>& w : running)
            if (w)
                w->stop();
        for (const QPointer<AiWorker>& w : running)
            if (w)
                w->wait();
    }

    // Keeps a started worker until it has finished; it deletes itself then.
    void keep(AiWorker* worker)
    {
        running.removeAll(nullptr);
        running.append(worker);
        QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    }

    QPointer<AiExtractWorker> _import4_worker;
    QPointer<QTimer> import4_retry_timer;
    QPointer<AiBatchWorker> _cauhinh6_worker;
    QList<QPointer<AiWorker>> running;
};

} // namespace ai
