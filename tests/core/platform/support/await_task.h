#pragma once

#include <exception>
#include <optional>
#include <QCoro/QCoroTask>
#include <type_traits>

namespace wendaro::testing {

namespace detail {

template <class T> struct Outcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value {};
    std::exception_ptr error;
};

template <class T> QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            outcome.value = co_await std::move(task);
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

} // namespace detail

// Runs the event loop until the task ends; answers its value or rethrows its failure
// (QCoro::waitFor alone never returns when the task throws).
template <class T> T awaitTask(QCoro::Task<T> task)
{
    detail::Outcome<T> outcome = QCoro::waitFor(detail::capture(std::move(task)));
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome.value);
    }
}

} // namespace wendaro::testing
