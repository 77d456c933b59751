#pragma once

#include <functional>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

namespace wendaro {

// The few threads on which upload sources read the local disk, so that a slow disk never
// blocks the event loop.
QThreadPool& uploadFilePool();

// Runs the call on the pool; its result or failure arrives through the future.
template <class T> QFuture<T> runOnUploadFilePool(std::function<T()> call)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    uploadFilePool().start([promise, call = std::move(call)] {
        try {
            if constexpr (std::is_void_v<T>)
                call();
            else
                promise->addResult(call());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace wendaro
