/*
 * Answers the host's device routes from the nearby-devices notifier, which each method looks up in
 * the container at the moment of the call. The object keeps only a reference to the container,
 * which must therefore outlive it; the attach function hands over a new shared instance each time.
 */
#include "discovery/nearby/nearby_host_devices.h"

#include "discovery/nearby/nearby_devices_notifier.h"

namespace wendaro {

bool NearbyHostDevices::isDiscoverable() const
{
    return m_container.read(nearbyDevicesProvider).state().discoverable;
}

std::optional<Device> NearbyHostDevices::nearbyDeviceAt(const QString& ip) const
{
    return m_container.read(nearbyDevicesProvider).deviceAt(ip);
}

QCoro::Task<std::optional<Device>> NearbyHostDevices::requestDevice(
    QString ip, int port, std::optional<QString> fingerprint)
{
    return m_container.read(nearbyDevicesProvider).requestDevice(std::move(ip), port, std::move(fingerprint));
}

void NearbyHostDevices::recordDevice(const Device& device)
{
    m_container.read(nearbyDevicesProvider).recordDevice(device);
}

void attachNearbyHostDevices(ProviderContainer& container)
{
    container.read(hostNearbyDevicesProvider).attach(std::make_shared<NearbyHostDevices>(container));
}

} // namespace wendaro
