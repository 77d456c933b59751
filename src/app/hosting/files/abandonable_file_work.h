#pragma once

#include "core/async/completion_signal.h"
#include "core/async/file_job_queue.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QString>
#include <QTimer>
#include <vector>

namespace wendaro {

// File work whose caller may stop waiting for it, as a listing does once its time is up. A
// blocked read cannot be taken back, so a job still running when the work is given up keeps
// its thread until the call returns; it counts as stalled from then on (file_job_queue.h),
// if it did not already, so that the others' work goes on. Giving up is logged, and so are a
// job that finds no spare thread and the end of a job left behind.
class AbandonableFileWork {
public:
    // On the worker, as a job of this work begins: false when the work was given up already,
    // and the job is then to do nothing (and not call end()).
    bool begin();
    // On the worker, as a job that began ends.
    void end();
    // Held by a job while it changes what its caller reads once the work is given up; does
    // not own the lock when the work was given up (the job is to stop).
    std::unique_lock<std::mutex> lockUnlessGivenUp();

    // On the event loop. `what` names the work in the log.
    void giveUp(const QString& what);
    bool isGivenUp() const;

    // Jobs counted as stalled at this moment, of any work, for tests.
    static int lentThreads();

private:
    mutable std::mutex m_mutex;
    bool m_givenUp = false;
    std::vector<FileJobHandle> m_running; // jobs of this work that began and did not end
    QString m_what;
};

// The future's result, or nothing once `waitMs` passed without it (the work goes on). Its
// failure passes on.
template <class T> QCoro::Task<std::optional<T>> awaitFileWorkWithin(QFuture<T> future, qint64 waitMs)
{
    if (!future.isFinished()) {
        CompletionSignal ended;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, [ended]() mutable { ended.complete(); });
        watcher.setFuture(future);
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [ended]() mutable { ended.complete(); });
        timer.start(int(std::clamp<qint64>(waitMs, 0, INT_MAX)));
        co_await ended;
        if (!future.isFinished()) {
            co_return std::nullopt;
        }
    }
    co_return future.result();
}

} // namespace wendaro
