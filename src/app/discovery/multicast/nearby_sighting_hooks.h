#pragma once

#include "core/enums/presence_source.h"
#include "core/providers/provider_container.h"
#include "core/records/device.h"
#include "discovery/probes/probe_cancel.h"

#include <optional>
#include <QCoro/QCoroTask>
#include <QString>

namespace wendaro {

// What the announcement listeners (multicast and DNS-SD) need of the nearby-devices list.
// An announcement is only a hint: the listeners never record a device themselves, they ask
// probeHello, which records the device only when it answers with the expected fingerprint.
// The provider's value is the nearby-devices notifier's (nearby_sighting_factory.cpp); tests
// put their own in.
class NearbySightingHooks {
public:
    virtual ~NearbySightingHooks() = default;
    // The discoverable flag of the nearby-devices state.
    virtual bool isDiscoverable() const = 0;
    // Sends /hello to address and port expecting the fingerprint (lower case); the device
    // that answered and was recorded, or none. A cancelled probe records nothing.
    virtual QCoro::Task<std::optional<Device>> probeHello(
        QString ip, int port, std::optional<QString> fingerprint, ProbeCancelToken cancel)
        = 0;
    // Removes the device listed at the address unless its fingerprint differs from the
    // expected one; true when one was removed.
    virtual bool removeDeviceByIp(const QString& ip, const std::optional<QString>& fingerprint) = 0;
    // Stamps the time of a sighting in the fingerprint's presence record.
    virtual void markPresence(const QString& fingerprint, PresenceSource source) = 0;
    // The listed device with this fingerprint, whatever the letter case.
    virtual std::optional<Device> deviceByFingerprint(const std::optional<QString>& fingerprint) const = 0;
    // A DNS-SD service went away: the device is checked at once by the heartbeat.
    virtual void markServiceLost(const QString& fingerprint, const QString& ip, int port) = 0;
};

// The hooks over the nearby-devices notifier.
std::shared_ptr<NearbySightingHooks> makeNearbySightingHooks(ProviderContainer& container);

inline const Provider<NearbySightingHooks> nearbySightingHooksProvider { "nearbySightingHooksProvider",
    makeNearbySightingHooks };

} // namespace wendaro
