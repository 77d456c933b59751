/*
 * Passes lookups, probes and records on to whichever nearby list is attached when the call comes,
 * with an empty result or no effect while there is none.
 */
#include "hosting/routes/host_nearby_devices.h"

namespace wendaro {

std::optional<Device> AttachedHostNearbyDevices::nearbyDeviceAt(const QString& ip) const
{
    if (!m_nearby) {
        return std::nullopt;
    }
    return m_nearby->nearbyDeviceAt(ip);
}

QCoro::Task<std::optional<Device>> AttachedHostNearbyDevices::requestDevice(
    QString ip, int port, std::optional<QString> fingerprint)
{
    // Kept alive while the probe runs, even if another list is attached meanwhile.
    const std::shared_ptr<HostNearbyDevices> nearby = m_nearby;
    if (!nearby) {
        co_return std::nullopt;
    }
    // The probe's task is a named local, not a temporary inside the co_await, which GCC 12 would
    // destroy twice.
    auto probe = nearby->requestDevice(std::move(ip), port, std::move(fingerprint));
    const std::optional<Device> device = co_await probe;
    co_return device;
}

void AttachedHostNearbyDevices::recordDevice(const Device& device)
{
    if (m_nearby) {
        m_nearby->recordDevice(device);
    }
}

} // namespace wendaro
