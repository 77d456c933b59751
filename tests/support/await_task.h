#pragma once

#include "support/test_env.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <type_traits>

namespace wendaro::testing {

// Runs the event loop until the task has finished, at most for the timeout; answers its
// value and rethrows its exception. A task that did not finish in time fails the caller
// with std::runtime_error (its state stays alive, so a late finish harms nothing).
template <class T> struct TaskOutcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <class T> QCoro::Task<> collectTask(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        outcome->value.emplace(co_await task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

template <class T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    collectTask(std::move(task), outcome);
    if (!spinUntil([&] { return outcome->done; }, timeout)) {
        throw std::runtime_error("task did not finish in time");
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    return std::move(*outcome->value);
}

inline QCoro::Task<bool> voidAsBool(QCoro::Task<> task)
{
    co_await task;
    co_return true;
}

inline void runVoidTask(QCoro::Task<> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    runTask(voidAsBool(std::move(task)), timeout);
}

// runTask and runVoidTask in one, with a generous limit for tasks that take their time.
template <class T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(120))
{
    if constexpr (std::is_void_v<T>) {
        runVoidTask(std::move(task), timeout);
    } else {
        return runTask(std::move(task), timeout);
    }
}

} // namespace wendaro::testing
