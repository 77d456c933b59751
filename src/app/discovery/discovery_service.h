#pragma once

#include "core/providers/provider_container.h"

#include <QCoro/QCoroTask>

namespace wendaro {

// The entry points of discovery for the application's start-up and lifecycle. None of them
// fails: every step logs its own failure.

// After the first frame, once the server was started: follows the local network state (its
// first measurement and every later change rebuild discovery, which brings the multicast
// listener up) and runs a light smart scan when the server runs. A second call does nothing
// more than the scan.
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
