#pragma once

#include <exception>
#include <memory>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <type_traits>
#include <utility>

namespace wendaro {

// The few threads that run blocking file-system calls (directory reads, status, open, read,
// write, fsync, rename, trash) so that the event loop never waits on a disk. Small and fixed:
// a disk gains nothing from more parallel callers, and a burst of work queues instead of
// starting threads.
QThreadPool& fileWorkPool();

// Runs `work` on the file-work pool; the future holds its result or its exception, and a
// coroutine awaits it with `co_await`. The work must not touch objects of the event-loop
// thread: give it copies of what it needs.
template <class Work> auto runFileWork(Work work) -> QFuture<std::invoke_result_t<Work&>>
{
    using Result = std::invoke_result_t<Work&>;
    // Shared, because the pool takes a copyable function and a promise only moves.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    fileWorkPool().start([promise, work = std::make_shared<Work>(std::move(work))] {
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
    });
    return future;
}

// Waits (blocking the caller) until every piece of file work already started has ended.
void waitForFileWork();

} // namespace wendaro
