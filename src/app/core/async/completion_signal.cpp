#include "core/async/completion_signal.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace wendaro {

void CompletionSignal::complete()
{
    if (m_state->completed) {
        return;
    }
    m_state->completed = true;
    for (const std::coroutine_handle<> waiter : std::exchange(m_state->waiters, {})) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

} // namespace wendaro
