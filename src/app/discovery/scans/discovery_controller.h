#pragma once

#include "core/async/lifetime_guard.h"
#include "core/providers/provider_container.h"
#include "discovery/network_change/network_restart_loop.h"

#include <chrono>
#include <functional>
#include <QCoro/QCoroTask>
#include <vector>

namespace wendaro {

// Runs the scans the rest of the system starts and the rebuild of discovery after a change
// of the local network. Neither passes failures of a scan on: they go to the network log.
class DiscoveryController {
public:
    struct Options {
        // Wait after the browse start and the announcement burst, for the first answers.
        std::chrono::milliseconds settleDelay { 750 };
        // On a desktop the subnet scans of several local /24s run side by side.
        bool desktop = true;
    };

    explicit DiscoveryController(ProviderContainer& container, Options options);
    explicit DiscoveryController(ProviderContainer& container)
        : DiscoveryController(container, Options {})
    {
    }
    // A scan still waiting when the container goes ends at its next step: the notifiers it
    // reaches go with the container.
    ~DiscoveryController() { m_lifetime.end(); }

    // Re-checks the known devices, with force also the paired ones, and announces once.
    QCoro::Task<> quickScan(bool force = false);
    // Re-check (unless light), DNS-SD browse, an announcement burst, the paired devices, then
    // the configured range or (unless light) every local /24.
    QCoro::Task<> smartScan(bool light = false, bool force = false);
    QCoro::Task<> forceSmartScan() { return smartScan(false, true); }

    // Counts a restart request; see NetworkRestartLoop.
    QCoro::Task<> requestDiscoveryRestart() { return m_restarts.requestRestart(); }
    const NetworkRestartLoop& restartLoop() const { return m_restarts; }

    // One pass of the restart: stop DNS-SD, rebuild multicast (or re-probe the known devices
    // when it is off), then advertise and browse again when the server runs and it is on.
    QCoro::Task<> restartAfterNetworkChange();

private:
    QCoro::Task<> runSmartScan(bool light, bool force);
    QCoro::Task<> scanSubnets(QStringList pairedIps, QStringList subnets, int port);

    ProviderContainer& m_container;
    Options m_options;
    NetworkRestartLoop m_restarts;
    Lifetime m_lifetime;
};

inline const Provider<DiscoveryController> discoveryControllerProvider { "discoveryControllerProvider",
    [](ProviderContainer& container) { return std::make_shared<DiscoveryController>(container); } };

} // namespace wendaro
