#pragma once

#include "core/providers/provider_container.h"

#include <exception>
#include <functional>
#include <QCoro/QCoroTask>

namespace wendaro {

// The entry points of discovery for the application's start-up and lifecycle. None of them
// fails: every step logs its own failure.

// After the home shell's first frame, in this order: discovery follows the local network
// state (its first measurement is a change: it rebuilds discovery, which brings the
// multicast listener up while the server is still starting, and so does every later
// change), the network monitor starts, the server starts (its start advertises and browses
// when DNS-SD is on) and, once it runs, a light smart scan. Nothing withdraws the fresh
// advertisement. A failed server start goes to `serverFailed`.
QCoro::Task<> startNetworkServices(
    ProviderContainer& container, std::function<void(std::exception_ptr)> serverFailed);

// Follows the local network state (see above; a second call adds nothing) and runs a light
// smart scan when the server runs.
QCoro::Task<> startDiscovery(ProviderContainer& container);

// System sleep: the exit announcement, so that peers drop this device at once.
QCoro::Task<> stopDiscoveryForSleep(ProviderContainer& container);

// Quit (also a system request to terminate): the exit announcement; call before the
// application is allowed to end.
QCoro::Task<> stopDiscoveryForQuit(ProviderContainer& container);

// Wake from sleep: refreshes the local network state, rebuilds discovery and runs a forced
// quick scan.
QCoro::Task<> resumeDiscoveryAfterWake(ProviderContainer& container);

} // namespace wendaro
