#pragma once

#include "core/providers/provider_container.h"

#include <functional>
#include <QCoro/QCoroTask>

namespace wendaro {

// What the application's lifecycle (first frame, sleep, wake, quit) asks of discovery. The
// start-up assigns discovery's entry points on the container's object; until then every
// step does nothing, so that the window, the tray and the server work on their own.
struct DiscoveryLifecycleHooks {
    // After the server's first start: follow the network state, light smart scan.
    std::function<QCoro::Task<void>()> startDiscovery = []() -> QCoro::Task<void> { co_return; };
    // The exit announcement before the system sleeps, so that peers drop this device.
    std::function<QCoro::Task<void>()> stopForSleep = []() -> QCoro::Task<void> { co_return; };
    // The exit announcement before the application ends.
    std::function<QCoro::Task<void>()> stopForQuit = []() -> QCoro::Task<void> { co_return; };
    // Fresh network state, discovery restart and a forced quick scan.
    std::function<QCoro::Task<void>()> resumeAfterWake = []() -> QCoro::Task<void> { co_return; };
};

inline const Provider<DiscoveryLifecycleHooks> discoveryLifecycleHooksProvider {
    "discoveryLifecycleHooksProvider",
    [](ProviderContainer&) { return std::make_shared<DiscoveryLifecycleHooks>(); }
};

} // namespace wendaro
