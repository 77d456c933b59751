#pragma once

#include "core/async/completion_signal.h"

#include <QCoro/QCoroTask>
#include <type_traits>
#include <utility>

namespace wendaro {

// Runs asynchronous operations one after another: each starts once every operation queued
// before it has ended, whether that succeeded or failed. The caller gets the operation's own
// result or failure.
class OperationChain {
public:
    OperationChain() { m_last.complete(); }

    template <class Operation> auto run(Operation operation) -> std::invoke_result_t<Operation&>
    {
        // The new place is taken at once, before anything runs, so the order of the calls is
        // the order of the operations.
        CompletionSignal previous = std::exchange(m_last, CompletionSignal {});
        return runAfter(std::move(previous), m_last, std::move(operation));
    }

private:
    struct CompleteOnExit {
        CompletionSignal signal;
        ~CompleteOnExit() { signal.complete(); }
    };

    template <class Operation>
    static auto runAfter(CompletionSignal previous, CompletionSignal own, Operation operation)
        -> std::invoke_result_t<Operation&>
    {
        const CompleteOnExit done { std::move(own) };
        co_await previous;
        co_return co_await operation();
    }

    CompletionSignal m_last;
};

} // namespace wendaro
