/*
 * Keeps a Device record that describes this computer, put together from the network, server,
 * security and device info providers. A change in any of the first three rebuilds the whole record
 * through compute(). The device info is not watched, just read again at each rebuild.
 */
#include "discovery/pairing/client_this_device.h"

#include "core/identity/device_info.h"
#include "core/identity/security_notifier.h"
#include "discovery/network/network_state_notifier.h"
#include "hosting/server/server_notifier.h"

namespace wendaro {

ThisDeviceNotifier::ThisDeviceNotifier(ProviderContainer& container)
    : m_container(container)
{
    // Set before the watches are added, so a reader gets a full record without waiting for a first
    // change.
    setState(compute());
    // The new value is ignored and everything is read afresh, which lets one generic lambda serve
    // three different state types.
    const auto refresh = [this](const auto&) { setState(compute()); };
    container.read(networkStateProvider).watch(this, refresh);
    container.read(serverProvider).watch(this, refresh);
    container.read(securityProvider).watch(this, refresh);
}

Device ThisDeviceNotifier::compute() const
{
    const QList<QString>& ips = m_container.read(networkStateProvider).state().localIps;
    const OptionalServerState& server = m_container.read(serverProvider).state();
    Device device;
    device.ip = ips.isEmpty() ? QStringLiteral("-") : ips.first();
    device.port = server ? server->port : -1;
    device.alias = server ? server->alias : QStringLiteral("-");
    device.fingerprint = m_container.read(securityProvider).state().certificateHash;
    device.deviceModel = m_container.read(deviceInfoProvider).deviceModel;
    device.deviceType = m_container.read(deviceInfoProvider).deviceType;
    return device;
}

} // namespace wendaro
