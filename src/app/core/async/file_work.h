#pragma once

#include "core/async/file_job_queue.h"

#include <exception>
#include <functional>
#include <memory>
#include <QDeadlineTimer>
#include <QFuture>
#include <QPromise>
#include <type_traits>
#include <utility>

class QThreadPool;

namespace wendaro {

// The few threads that run blocking file-system calls (directory reads, status, open, read,
// write, fsync, rename, trash) so that the event loop never waits on a disk. Small and fixed:
// the disk, not the processor, bounds this work, and a burst queues instead of starting threads.
// Jobs start through the file job queue (file_job_queue.h), which lends the place of a stalled
// job to the next one.
QThreadPool& fileWorkPool();

namespace detail {
void startFileWork(std::function<void()> job, FileLane lane = {});
} // namespace detail

// Runs `work` on the file-work pool; the future carries its result or the exception it
// threw, unchanged, and is awaited with co_await. Whatever `work` touches must stay alive
// and untouched by others until the future is finished: capture by value or through shared
// ownership, never members of an object that may go away meanwhile. Work that may stall with
// others of one cause (the reads of one shared folder) runs in their lane (file_job_queue.h).
template <class Work> auto runFileWork(FileLane lane, Work work) -> QFuture<std::invoke_result_t<Work&>>
{
    using Result = std::invoke_result_t<Work&>;
    // Shared, because the pool takes a copyable function while a promise (and some work) only moves.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    detail::startFileWork(
        [promise, work = std::make_shared<Work>(std::move(work))] {
            try {
                if constexpr (std::is_void_v<Result>) {
                    (*work)();
                } else {
                    promise->addResult((*work)());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        },
        std::move(lane));
    return future;
}

// The same in the pool's common line.
template <class Work> auto runFileWork(Work work) -> QFuture<std::invoke_result_t<Work&>>
{
    return runFileWork(FileLane(), std::move(work));
}

// Runs `step` on the event loop's thread, after what was queued there before; for what a
// file job hands back, such as a log line, that must not run on the worker.
void runOnEventLoop(std::function<void()> step);

// Waits (blocking the caller) until every piece of file work already started has ended.
void waitForFileWork();
// The same, at most until `deadline`; false when work was still running then.
bool waitForFileWork(QDeadlineTimer deadline);

} // namespace wendaro
