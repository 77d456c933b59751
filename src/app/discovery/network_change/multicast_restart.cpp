// Rebuilding multicast discovery on the interfaces of the moment, after a change of the
// local network or of the server's name or port.

#include "core/settings/settings_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/network_change/discovery_channels.h"
#include "hosting/server/server_notifier.h"

namespace wendaro {

QCoro::Task<bool> NearbyDevicesNotifier::restartMulticastAfterNetworkChange()
{
    const std::shared_ptr<DiscoveryChannels> channels = m_channels;
    const std::shared_ptr<bool> alive = m_alive;
    channels->clearInterfaceCache();
    if (!discoverable() || !m_container.read(settingsProvider).state().multicastScan) {
        co_await channels->stopListening();
        co_return false;
    }
    co_await channels->restartMulticastListener();
    if (!*alive) {
        co_return false;
    }
    if (m_container.read(serverProvider).state()) {
        co_await refreshKnownDevices(false);
        if (!*alive) {
            co_return false;
        }
        // Not awaited: it may still be sending when the caller goes on.
        channels->sendAnnouncement({ false, false, true });
    }
    co_return true;
}

} // namespace wendaro
