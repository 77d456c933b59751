#pragma once

#include <QCoro/QCoroTask>

namespace wendaro {

// What the application's lifecycle (first frame, sleep, wake, quit) asks of discovery.
// Discovery implements it (discovery/container_discovery_lifecycle.h).
class DiscoveryLifecycle {
public:
    virtual ~DiscoveryLifecycle() = default;
    // After the server's first start: follow the network state, light smart scan.
    virtual QCoro::Task<void> startDiscovery() = 0;
    // The exit announcement before the system sleeps, so that peers drop this device.
    virtual QCoro::Task<void> stopForSleep() = 0;
    // The exit announcement before the application ends.
    virtual QCoro::Task<void> stopForQuit() = 0;
    // Fresh network state, discovery restart and a forced quick scan.
    virtual QCoro::Task<void> resumeAfterWake() = 0;
};

} // namespace wendaro
