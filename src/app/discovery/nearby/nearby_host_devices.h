#pragma once

#include "core/providers/provider_container.h"
#include "hosting/routes/host_nearby_devices.h"

namespace wendaro {

// The host's device routes see this container's nearby-devices list: the discoverable
// flag, the listed devices, their probes and recording. The notifier is read when asked,
// not when this is made, so that attaching it starts no heartbeat.
class NearbyHostDevices final : public HostNearbyDevices {
public:
    explicit NearbyHostDevices(ProviderContainer& container)
        : m_container(container)
    {
    }

    bool isDiscoverable() const override;
    std::optional<Device> nearbyDeviceAt(const QString& ip) const override;
    QCoro::Task<std::optional<Device>> requestDevice(
        QString ip, int port, std::optional<QString> fingerprint) override;
    void recordDevice(const Device& device) override;

private:
    ProviderContainer& m_container;
};

// Attaches this container's nearby-devices list to its device routes.
void attachNearbyHostDevices(ProviderContainer& container);

} // namespace wendaro
