#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <QCoro/QCoroTask>
#include <utility>
#include <vector>

namespace wendaro {

// An operation in flight that several callers wait for: the first starts it, later ones
// join it and all of them resume when it ends, each getting its failure when it failed.
// (A QCoro task can be awaited only once.)
class SharedOperation : public std::enable_shared_from_this<SharedOperation> {
    struct Private { };

public:
    explicit SharedOperation(Private) { }

    static std::shared_ptr<SharedOperation> start(QCoro::Task<> task)
    {
        auto operation = std::make_shared<SharedOperation>(Private {});
        drive(operation, std::move(task));
        return operation;
    }

    bool isDone() const { return m_done; }

    auto wait()
    {
        struct Awaiter {
            std::shared_ptr<SharedOperation> operation;
            bool await_ready() const noexcept { return operation->m_done; }
            void await_suspend(std::coroutine_handle<> waiter) { operation->m_waiters.push_back(waiter); }
            void await_resume() const
            {
                if (operation->m_error) {
                    std::rethrow_exception(operation->m_error);
                }
            }
        };
        return Awaiter { shared_from_this() };
    }

private:
    static QCoro::Task<> drive(std::shared_ptr<SharedOperation> self, QCoro::Task<> task)
    {
        try {
            co_await std::move(task);
        } catch (...) {
            self->m_error = std::current_exception();
        }
        self->m_done = true;
        for (std::coroutine_handle<> waiter : std::exchange(self->m_waiters, {})) {
            waiter.resume();
        }
    }

    bool m_done = false;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace wendaro
