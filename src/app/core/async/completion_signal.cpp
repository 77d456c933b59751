#include "core/async/completion_signal.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace wendaro {

CompletionSignal CompletionSignal::forTask(QCoro::Task<> task)
{
    CompletionSignal signal;
    // The driving coroutine owns itself once started: its task handle may go.
    [](std::shared_ptr<State> state, QCoro::Task<> task) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        if (state->completed) {
            co_return;
        }
        state->completed = true;
        state->failure = std::move(failure);
        // The task has ended, so no one's code is cut short: its waiters go on at once.
        for (const std::coroutine_handle<> waiter : std::exchange(state->waiters, {})) {
            waiter.resume();
        }
    }(signal.m_state, std::move(task));
    return signal;
}

void CompletionSignal::finish(std::exception_ptr failure)
{
    if (m_state->completed) {
        return;
    }
    m_state->completed = true;
    m_state->failure = std::move(failure);
    for (const std::coroutine_handle<> waiter : std::exchange(m_state->waiters, {})) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

} // namespace wendaro
