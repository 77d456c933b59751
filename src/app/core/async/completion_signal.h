#pragma once

#include <coroutine>
#include <memory>
#include <vector>

namespace wendaro {

// A one-shot signal that any number of coroutines can await; completing it resumes them on a
// later turn of the event loop, so the completer never runs a waiter's code itself.
class CompletionSignal {
public:
    bool isCompleted() const { return m_state->completed; }
    bool isSameAs(const CompletionSignal& other) const { return m_state == other.m_state; }
    void complete();

    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->completed; }
            void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
            void await_resume() const noexcept { }
        };
        return Awaiter { m_state };
    }

private:
    struct State {
        bool completed = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace wendaro
