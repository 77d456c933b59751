#pragma once

#include <coroutine>
#include <utility>
#include <vector>

namespace wendaro::testing {

// An awaitable that the test opens by hand; the waiters resume inside open(), so the order
// in which a test opens gates is the order in which tasks finish.
class ManualGate {
public:
    void open()
    {
        m_open = true;
        for (auto waiter : std::exchange(m_waiters, {})) {
            waiter.resume();
        }
    }
    bool isOpen() const { return m_open; }
    bool hasWaiters() const { return !m_waiters.empty(); }

    auto wait()
    {
        struct Awaiter {
            ManualGate* gate;
            bool await_ready() const noexcept { return gate->m_open; }
            void await_suspend(std::coroutine_handle<> waiter) { gate->m_waiters.push_back(waiter); }
            void await_resume() const noexcept { }
        };
        return Awaiter { this };
    }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace wendaro::testing
