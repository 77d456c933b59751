/*
 * Keeps the network state in step with the interfaces: a change event restarts the debounce timer,
 * its timeout dispatches a refresh, and the refresh reads the addresses again. Starting the
 * monitor also recomputes at once.
 */
#include "discovery/network/network_state_notifier.h"

#include "core/logging/logger.h"
#include "discovery/network/local_addresses.h"

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("NetworkInfo"));

QString listText(const QStringList& items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

NetworkStateNotifier::NetworkStateNotifier(
    std::shared_ptr<NetworkAddressSource> source, std::unique_ptr<ConnectivityMonitor> monitor)
    : m_source(std::move(source))
    , m_monitor(std::move(monitor))
{
    m_debounceTimer.setSingleShot(true);
    m_debounceTimer.setInterval(kRefreshDelay);
    QObject::connect(
        &m_debounceTimer, &QTimer::timeout, this, [this] { dispatch(RefreshNetworkStateAction {}); });
}

QCoro::Task<> NetworkStateNotifier::dispatch(StartNetworkMonitorAction action)
{
    if (!m_monitorStarted) {
        m_monitorStarted = true;
        // Connected before the start, so that no event sent while starting is missed.
        QObject::connect(m_monitor.get(), &ConnectivityMonitor::changed, this, [this] { scheduleRefresh(); });
        m_monitor->start();
    }
    // Must follow start(), whose outcome decides whether the monitor loads the backend. A first
    // dispatch without it and a second with it start each part once.
    if (action.withPlatformBackend && !m_backendStarted) {
        m_backendStarted = true;
        m_monitor->startPlatformBackend();
    }
    recompute();
    co_return;
}

QCoro::Task<> NetworkStateNotifier::dispatch(RefreshNetworkStateAction)
{
    recompute();
    co_return;
}

// With the 400 ms delay, events at 0, 100 and 300 ms give one refresh at about 700 ms.
void NetworkStateNotifier::scheduleRefresh()
{
    // Restarting the one-shot timer folds a burst of events into one computation.
    m_debounceTimer.start();
}

void NetworkStateNotifier::recompute()
{
    const NetworkState starting = state();
    const LocalAddresses addresses = readLocalAddresses(*m_source);
    m_legacyScanIps = addresses.scanIps;
    kLog.info(QStringLiteral("Network state: %1, legacy scan: %2")
                  .arg(listText(addresses.localIps), listText(addresses.scanIps)));
    // The initialized check lets the first computation publish its result even when no address was
    // found.
    if (starting.initialized && starting.localIps == addresses.localIps) {
        return;
    }
    setState(NetworkState { addresses.localIps, true });
}

} // namespace wendaro
