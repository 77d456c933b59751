#pragma once

#include <exception>
#include <functional>
#include <QCoro/QCoroTask>

namespace wendaro {

// What the application's lifecycle (first frame, sleep, wake, quit) asks of discovery.
// Discovery implements it (discovery/container_discovery_lifecycle.h).
class DiscoveryLifecycle {
public:
    virtual ~DiscoveryLifecycle() = default;
    // After the home shell's first frame: discovery follows the local network state, whose
    // first measurement brings the multicast listener up; then the network monitor and the
    // server start, and a light smart scan runs. A failed server start goes to
    // `serverFailed`; every other step logs its own failures.
    virtual QCoro::Task<void> startNetworkServices(std::function<void(std::exception_ptr)> serverFailed) = 0;
    // The exit announcement before the system sleeps, so that peers drop this device.
    virtual QCoro::Task<void> stopForSleep() = 0;
    // The exit announcement before the application ends.
    virtual QCoro::Task<void> stopForQuit() = 0;
    // Fresh network state, discovery restart and a forced quick scan.
    virtual QCoro::Task<void> resumeAfterWake() = 0;
};

} // namespace wendaro
