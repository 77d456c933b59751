#pragma once

#include <exception>
#include <memory>
#include <QCoro/QCoroTask>
#include <vector>

namespace wendaro {

// A one-shot signal that any number of coroutines can await: the end of something in flight
// that every caller who came meanwhile waits for (a QCoro task can be awaited only once).
// It completes once, either plainly or with a failure that every waiter then gets. Completing
// it resumes the waiters on a later turn of the event loop, so the completer never runs a
// waiter's code itself; the signal of a task hands over to its waiters as the task ends, as
// awaiting the task itself would. Copies share the one signal.
class CompletionSignal {
public:
    // The signal of a task that runs from now on: it completes when the task ends, failed
    // with the task's failure, and resumes its waiters there and then. A task that ends
    // without waiting gives a completed signal.
    static CompletionSignal forTask(QCoro::Task<> task);

    bool isCompleted() const { return m_state->completed; }
    bool isSameAs(const CompletionSignal& other) const { return m_state == other.m_state; }
    void complete() { finish(nullptr); }
    void fail(std::exception_ptr failure) { finish(std::move(failure)); }

    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->completed; }
            void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
            void await_resume() const
            {
                if (state->failure) {
                    std::rethrow_exception(state->failure);
                }
            }
        };
        return Awaiter { m_state };
    }

private:
    struct State {
        bool completed = false;
        std::exception_ptr failure;
        std::vector<std::coroutine_handle<>> waiters;
    };

    // Only the first call counts.
    void finish(std::exception_ptr failure);

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace wendaro
