#pragma once

#include "discovery/nearby/shared_operation.h"

#include <functional>
#include <memory>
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

    bool isRunning() const { return m_running != nullptr; }
    int requestCount() const { return m_requests; }

private:
    QCoro::Task<> runLoop();

    Pass m_pass;
    int m_requests = 0;
    std::shared_ptr<SharedOperation> m_running;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace wendaro
