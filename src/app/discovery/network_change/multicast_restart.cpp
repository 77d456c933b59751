/*
 * Clears the cached interfaces, then either stops the listener or restarts it and, with a server
 * running, refreshes the known devices before announcing. The lifetime guard is checked after the
 * awaits that precede further use of the notifier.
 */
#include "discovery/network_change/multicast_restart.h"

#include "core/settings/settings_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/network_change/discovery_channels.h"
#include "hosting/server/server_notifier.h"

namespace wendaro {

MulticastRestart::MulticastRestart(NearbyDevicesNotifier& nearby)
    : m_nearby(nearby)
{
}

QCoro::Task<bool> MulticastRestart::restartAfterNetworkChange()
{
    // Held as locals so that nothing after an await goes through this object; the shared pointer
    // keeps the channels alive meanwhile.
    NearbyDevicesNotifier& nearby = m_nearby;
    const std::shared_ptr<DiscoveryChannels> channels = nearby.channels();
    const LifetimeGuard alive = nearby.lifetimeGuard();
    channels->clearInterfaceCache();
    if (!nearby.discoverable() || !nearby.container().read(settingsProvider).state().multicastScan) {
        co_await channels->stopListening();
        co_return false;
    }
    co_await channels->restartMulticastListener();
    if (!alive) {
        co_return false;
    }
    if (nearby.container().read(serverProvider).state()) {
        co_await nearby.refreshKnownDevices(false);
        if (!alive) {
            co_return false;
        }
        // Not awaited: it may still be sending when the caller goes on.
        channels->sendAnnouncement({ false, false, true });
    }
    co_return true;
}

} // namespace wendaro
