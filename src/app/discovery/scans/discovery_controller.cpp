/*
 * Decides which discovery steps run, in which order, and under which settings; the probing itself
 * is done by the nearby-devices notifier and the discovery channels. A scan starts only while the
 * server runs and no other scan has set the scanning flag. It then goes from cheap steps to costly
 * ones: known devices, announcements, paired devices, and last a configured range or whole
 * subnets. Because the container can go away during a wait, the scans hold a lifetime guard and
 * test it before using a notifier again. Failures of a scan end in the network log.
 */
#include "discovery/scans/discovery_controller.h"

#include "core/logging/failure_text.h"
#include "core/logging/network_log_notifier.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/settings/settings_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/network/network_state_notifier.h"
#include "discovery/network_change/discovery_channels.h"
#include "discovery/scans/ip_range.h"
#include "hosting/server/server_notifier.h"

#include <exception>
#include <qcoro/qcorotimer.h>

namespace wendaro {

namespace {

// Keeps order and duplicates; the scans turn the list into a set before they use it.
QStringList favoriteIps(const QList<FavoriteDevice>& favorites)
{
    QStringList ips;
    for (const FavoriteDevice& favorite : favorites) {
        ips.append(favorite.ip);
    }
    return ips;
}

} // namespace

DiscoveryController::DiscoveryController(ProviderContainer& container, Options options)
    : m_container(container)
    , m_options(options)
    , m_restarts([this] { return restartAfterNetworkChange(); })
{
}

// Respects the scanning flag but does not set it, so a smart scan may start while this one is
// still waiting.
QCoro::Task<> DiscoveryController::quickScan(bool force)
{
    NearbyDevicesNotifier& nearby = m_container.read(nearbyDevicesProvider);
    if (!m_container.read(serverProvider).state() || nearby.state().scanningNow) {
        co_return;
    }
    const LifetimeGuard alive = m_lifetime.guard();
    std::exception_ptr failure;
    try {
        co_await nearby.refreshKnownDevices(force);
        if (!alive) {
            co_return;
        }
        // The favorites are copied, as the list in the notifier may change while the probes run.
        if (force) {
            const QList<FavoriteDevice> favorites = m_container.read(favoriteDevicesProvider).state();
            co_await nearby.probeFavorites(favorites);
            if (!alive) {
                co_return;
            }
        }
        if (m_container.read(settingsProvider).state().multicastScan) {
            nearby.announce(force, false);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_container.read(networkLogProvider)
            .addLog(QStringLiteral("[Scan] Quick scan failed: ") + failureText(failure));
    }
}

// Wraps runSmartScan() with the scanning flag and the logging, so that the flag is cleared after a
// failure as well as after a success.
QCoro::Task<> DiscoveryController::smartScan(bool light, bool force)
{
    NearbyDevicesNotifier& nearby = m_container.read(nearbyDevicesProvider);
    if (!m_container.read(serverProvider).state() || nearby.state().scanningNow) {
        co_return;
    }
    // Set before the first suspension, so a second call already finds the flag and returns.
    nearby.setScanning(true);
    const LifetimeGuard alive = m_lifetime.guard();
    std::exception_ptr failure;
    try {
        co_await runSmartScan(light, force);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the logging and the flag, because both reach into the container that may be
    // gone.
    if (!alive) {
        co_return;
    }
    if (failure) {
        m_container.read(networkLogProvider)
            .addLog(QStringLiteral("[Scan] Smart scan failed: ") + failureText(failure));
    }
    nearby.setScanning(false);
}

QCoro::Task<> DiscoveryController::runSmartScan(bool light, bool force)
{
    NearbyDevicesNotifier& nearby = m_container.read(nearbyDevicesProvider);
    const std::shared_ptr<DiscoveryChannels> channels = m_container.share(discoveryChannelsProvider);
    // A copy, so that all steps of one scan follow the same settings even if the user changes them
    // meanwhile.
    const SettingsState settings = m_container.read(settingsProvider).state();
    const LifetimeGuard alive = m_lifetime.guard();
    if (!light) {
        co_await nearby.refreshKnownDevices(force);
        if (!alive) {
            co_return;
        }
    }
    if (settings.mdnsScan) {
        co_await channels->startBrowsing();
        if (!alive) {
            co_return;
        }
    }
    if (settings.multicastScan) {
        nearby.announce(light || force, true);
    }
    // Without a channel that could bring answers there is nothing to wait for, so the delay is
    // skipped.
    if (settings.multicastScan || settings.mdnsScan) {
        co_await QCoro::sleepFor(m_options.settleDelay);
        if (!alive) {
            co_return;
        }
    }
    // Read after the delay: devices that have answered by then are already listed, and
    // probeFavorites() leaves them out.
    const QList<FavoriteDevice> favorites = m_container.read(favoriteDevicesProvider).state();
    co_await nearby.probeFavorites(favorites);
    if (!alive || !settings.fullNetScan) {
        co_return;
    }
    const QStringList pairedIps = favoriteIps(favorites);
    bool rangeDone = false;
    // `rangeDone` is true only when addresses were really probed. A refused range, or one with
    // nothing left to probe, falls through to the subnets, unless the scan is light.
    if (settings.scanIpRange) {
        rangeDone = co_await nearby.scanIpRange(pairedIps, settings.port, *settings.scanIpRange);
        if (!alive) {
            co_return;
        }
    }
    // Two local addresses in the same /24 lead to one scan, not two.
    const QStringList subnets = groupBySubnet(m_container.read(networkStateProvider).legacyScanIps());
    if (!rangeDone && !light && !subnets.isEmpty()) {
        co_await scanSubnets(pairedIps, subnets, settings.port);
    }
}

QCoro::Task<> DiscoveryController::scanSubnets(QStringList pairedIps, QStringList subnets, int port)
{
    NearbyDevicesNotifier& nearby = m_container.read(nearbyDevicesProvider);
    // Off the desktop the subnets are scanned one after another and no limit is passed, so each
    // scan uses the notifier's own.
    if (!m_options.desktop) {
        for (const QString& local : std::as_const(subnets)) {
            co_await nearby.scanSubnet(pairedIps, local, port);
        }
        co_return;
    }
    // Splits about 256 simultaneous probes among the scans: 4 subnets get 64 each, 2 get the cap
    // of 85 each.
    const int limit = subnetPoolLimit(int(subnets.size()));
    std::vector<CompletionSignal> scans;
    for (const QString& local : std::as_const(subnets)) {
        scans.push_back(CompletionSignal::forTask(nearby.scanSubnet(pairedIps, local, port, limit)));
    }
    // Awaited in a second loop, after all scans were started; awaiting inside the first one would
    // run them one by one.
    for (const CompletionSignal& scan : scans) {
        co_await scan;
    }
}

QCoro::Task<> DiscoveryController::restartAfterNetworkChange()
{
    const std::shared_ptr<DiscoveryChannels> channels = m_container.share(discoveryChannelsProvider);
    NearbyDevicesNotifier& nearby = m_container.read(nearbyDevicesProvider);
    const LifetimeGuard alive = m_lifetime.guard();
    // Both stops come before the rebuild, so that DNS-SD does not keep working with the old
    // network. The shared pointer keeps the channels alive through these waits.
    co_await channels->stopAdvertising();
    co_await channels->stopBrowsing();
    if (!alive) {
        co_return;
    }
    const bool multicastOn = co_await nearby.restartMulticastAfterNetworkChange();
    if (!alive) {
        co_return;
    }
    // Not forced, so a refresh that ended less than 20 seconds ago is not repeated.
    if (!multicastOn) {
        co_await nearby.refreshKnownDevices(false);
        if (!alive) {
            co_return;
        }
    }
    const OptionalServerState& server = m_container.read(serverProvider).state();
    if (server && nearby.state().discoverable && m_container.read(settingsProvider).state().mdnsScan) {
        // Copied before the waits, since `server` refers to state that may change. After this line
        // only the channels are used, which are held here, so no further guard test is needed.
        const int port = server->port;
        co_await channels->startAdvertising(port);
        co_await channels->startBrowsing();
    }
}

} // namespace wendaro
