#pragma once

#include "core/providers/notifier.h"
#include "core/providers/provider_container.h"
#include "core/records/network_state.h"
#include "discovery/network/connectivity_monitor.h"
#include "discovery/network/network_address_source.h"

#include <chrono>
#include <memory>
#include <QCoroTask>
#include <QStringList>
#include <QTimer>

namespace wendaro {

// Makes sure the connectivity monitor runs, then recomputes the state. The first dispatch,
// when the notifier is made, leaves out the platform's backend (slow to load): whatever
// made the notifier may be drawing the window's first frame. Every later one makes sure it
// runs too.
struct StartNetworkMonitorAction {
    bool withPlatformBackend = true;
};
// Recomputes the state; sent by the connectivity monitor.
struct RefreshNetworkStateAction { };

// Knows this device's private IPv4 addresses in preferred order and recomputes them a
// moment after the platform reports a change.
class NetworkStateNotifier : public Notifier<NetworkState> {
public:
    static constexpr std::chrono::milliseconds kRefreshDelay { 400 };

    NetworkStateNotifier(
        std::shared_ptr<NetworkAddressSource> source, std::unique_ptr<ConnectivityMonitor> monitor);

    QCoro::Task<> dispatch(StartNetworkMonitorAction action);
    QCoro::Task<> dispatch(RefreshNetworkStateAction action);

    // The smart scan's address list of the last computation, kept also when the state
    // itself did not change.
    const QStringList& legacyScanIps() const { return m_legacyScanIps; }

private:
    void recompute();
    void scheduleRefresh();

    std::shared_ptr<NetworkAddressSource> m_source;
    std::unique_ptr<ConnectivityMonitor> m_monitor;
    bool m_monitorStarted = false;
    bool m_backendStarted = false;
    QTimer m_debounceTimer;
    QStringList m_legacyScanIps;
};

inline const Provider<NetworkStateNotifier> networkStateProvider { "networkStateProvider",
    [](ProviderContainer&) {
        auto notifier = std::make_shared<NetworkStateNotifier>(
            std::make_shared<SystemNetworkAddressSource>(), std::make_unique<SystemConnectivityMonitor>());
        notifier->dispatch(StartNetworkMonitorAction { .withPlatformBackend = false });
        return notifier;
    } };

} // namespace wendaro
