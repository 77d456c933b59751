#pragma once

#include "core/providers/provider_container.h"
#include "core/records/device.h"

#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QString>

namespace wendaro {

// What the host side of pairing needs of the nearby-devices list and its probes. Discovery
// implements it over its nearby list.
class HostNearbyDevices {
public:
    virtual ~HostNearbyDevices() = default;
    // The discoverable flag of the nearby-devices state.
    virtual bool isDiscoverable() const = 0;
    // The nearby device listed at this address.
    virtual std::optional<Device> nearbyDeviceAt(const QString& ip) const = 0;
    // Probes address and port, expecting this fingerprint when given.
    virtual QCoro::Task<std::optional<Device>> requestDevice(
        QString ip, int port, std::optional<QString> fingerprint)
        = 0;
    // Records a device in the nearby-devices list.
    virtual void recordDevice(const Device& device) = 0;
};

// The container's nearby list: the one attached by the application's wiring, else none.
// None is not discoverable, so that the device routes answer nobody ("Not available")
// until discovery runs; it lists nothing, finds nothing and records nothing.
class AttachedHostNearbyDevices final : public HostNearbyDevices {
public:
    void attach(std::shared_ptr<HostNearbyDevices> nearby) { m_nearby = std::move(nearby); }

    bool isDiscoverable() const override { return m_nearby && m_nearby->isDiscoverable(); }
    std::optional<Device> nearbyDeviceAt(const QString& ip) const override;
    QCoro::Task<std::optional<Device>> requestDevice(
        QString ip, int port, std::optional<QString> fingerprint) override;
    void recordDevice(const Device& device) override;

private:
    std::shared_ptr<HostNearbyDevices> m_nearby;
};

inline const Provider<AttachedHostNearbyDevices> hostNearbyDevicesProvider { "hostNearbyDevicesProvider",
    [](ProviderContainer&) { return std::make_shared<AttachedHostNearbyDevices>(); } };

} // namespace wendaro
