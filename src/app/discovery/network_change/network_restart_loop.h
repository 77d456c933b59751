#pragma once

#include "core/async/completion_signal.h"
#include "core/async/lifetime_guard.h"

#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>

namespace wendaro {

// Folds restart requests: at most one loop runs, and requests that arrive while it runs
// cause exactly one more pass after the current one, however many they are. Every caller
// during one loop waits for the same loop.
class NetworkRestartLoop {
public:
    using Pass = std::function<QCoro::Task<>()>;

    explicit NetworkRestartLoop(Pass pass);
    ~NetworkRestartLoop();

    // Counts a request and completes when the loop that includes it has ended; a failure of
    // the last pass reaches every waiting caller.
    QCoro::Task<> requestRestart();

    bool isRunning() const { return m_running.has_value(); }
    int requestCount() const { return m_requests; }

private:
    QCoro::Task<> runLoop();

    Pass m_pass;
    int m_requests = 0;
    std::optional<CompletionSignal> m_running;
    Lifetime m_lifetime;
};

} // namespace wendaro
