#pragma once

#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

namespace wendaro {

// One language load in flight, awaited by every request for that language made meanwhile:
// each resumes when the load ends and sees its failure, if any.
class SharedLoad {
public:
    void finish(std::exception_ptr failure)
    {
        m_finished = true;
        m_failure = std::move(failure);
        const std::vector<std::coroutine_handle<>> waiters = std::exchange(m_waiters, {});
        for (std::coroutine_handle<> waiter : waiters) {
            waiter.resume();
        }
    }

    auto operator co_await()
    {
        struct Awaiter {
            SharedLoad& load;
            bool await_ready() const noexcept { return load.m_finished; }
            void await_suspend(std::coroutine_handle<> waiter) { load.m_waiters.push_back(waiter); }
            void await_resume() const
            {
                if (load.m_failure) {
                    std::rethrow_exception(load.m_failure);
                }
            }
        };
        return Awaiter { *this };
    }

private:
    bool m_finished = false;
    std::exception_ptr m_failure;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace wendaro
