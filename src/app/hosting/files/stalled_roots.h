#pragma once

#include "core/async/file_job_queue.h"
#include "core/platform/answer_within.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <QCoro/QCoroTask>
#include <QScopeGuard>
#include <QString>

namespace wendaro {

// The shared folders whose reads are stuck, as on a volume that stopped answering. Once a read
// of a root ran past its bound and was left behind, the root counts as stalled: its further
// work answers at once ("entry-unavailable", or a listing marked truncated) instead of
// queueing more reads behind the stuck ones, until one of its stuck reads returns. Shared by
// the server and the host's own browser; safe on any thread.

// The lane of the file jobs that read the root (file_job_queue.h): however many of its reads
// hang, they hold a few of the file workers, and other roots' work is not queued behind them.
FileLane rootFileLane(const QString& rootId);

// A read of a root left behind past its bound. The first of a root's stuck reads to return
// ends the root's stall, for all of them: the volume answers again.
class StalledRootRead {
public:
    explicit StalledRootRead(QString rootId);
    StalledRootRead(const StalledRootRead&) = delete;
    StalledRootRead& operator=(const StalledRootRead&) = delete;
    ~StalledRootRead();

    // Once the read returned; later calls do nothing.
    void returned();

private:
    const QString m_rootId;
    std::once_flag m_returned;
};

// Counts the root as stalled from now on; `what` names the read in the log.
std::shared_ptr<StalledRootRead> markRootStalled(const QString& rootId, const QString& what);
bool isRootStalled(const QString& rootId);
// Stalled, or as many of its jobs stuck as its lane lets run: more work of it would wait.
bool hasStuckReads(const QString& rootId);
// Roots counted as stalled at this moment, for tests.
int stalledRootCount();

// Where a read that may outlive its caller's wait keeps its stall mark: from the moment its
// bound passed until it returned, whichever of the two its threads see first.
class StalledReadSlot {
public:
    // The mark of a read whose bound passed; let go at once when the read returned already.
    void hold(std::shared_ptr<StalledRootRead> mark);
    // The read returned.
    void settle();

private:
    std::mutex m_mutex;
    bool m_settled = false;
    std::shared_ptr<StalledRootRead> m_mark;
};

namespace detail {

template <class T> QCoro::Task<T> settlingSlot(QCoro::Task<T> task, std::shared_ptr<StalledReadSlot> slot)
{
    const auto settled = qScopeGuard([slot] { slot->settle(); });
    co_return co_await std::move(task);
}

} // namespace detail

// The read's answer when it comes within `bound`; else nothing, and the root counts as
// stalled until the read (which runs on) returns, or `slot` is settled by whatever else sees
// it return first.
template <class T>
QCoro::Task<std::optional<T>> answerWithinReadBound(QCoro::Task<T> read, std::chrono::milliseconds bound,
    QString rootId, QString what, std::shared_ptr<StalledReadSlot> slot = std::make_shared<StalledReadSlot>())
{
    QCoro::Task<T> settling = detail::settlingSlot(std::move(read), slot);
    QCoro::Task<std::optional<T>> waiting = answerWithin(std::move(settling), bound);
    std::optional<T> answered = co_await waiting;
    if (!answered) {
        slot->hold(markRootStalled(rootId, what));
    }
    co_return answered;
}

} // namespace wendaro
