#pragma once

#include "core/enums/presence_source.h"
#include "core/providers/provider_container.h"
#include "core/records/device.h"
#include "discovery/probes/probe_cancel.h"

#include <functional>
#include <optional>
#include <QCoro/QCoroTask>
#include <QString>

namespace wendaro {

// What the announcement listeners (multicast and DNS-SD) need of the nearby-devices list.
// An announcement is only a hint: the listeners never record a device themselves, they ask
// probeHello, which records the device only when it answers with the expected fingerprint.
// The provider's default is the nearby-devices notifier; the member defaults keep the
// listeners running on their own (tests) without ever listing or answering for a device.
struct NearbySightingHooks {
    // The discoverable flag of the nearby-devices state; unset, this device stays hidden.
    std::function<bool()> isDiscoverable = [] { return false; };
    // Sends /hello to address and port expecting the fingerprint (lower case); the device
    // that answered and was recorded, or none. A cancelled probe records nothing.
    std::function<QCoro::Task<std::optional<Device>>(
        QString ip, int port, std::optional<QString> fingerprint, ProbeCancelToken cancel)>
        probeHello = [](QString, int, std::optional<QString>,
                         ProbeCancelToken) -> QCoro::Task<std::optional<Device>> { co_return std::nullopt; };
    // Removes the device listed at the address unless its fingerprint differs from the
    // expected one; true when one was removed.
    std::function<bool(const QString& ip, const std::optional<QString>& fingerprint)> removeDeviceByIp
        = [](const QString&, const std::optional<QString>&) { return false; };
    // Stamps the time of a sighting in the fingerprint's presence record.
    std::function<void(const QString& fingerprint, PresenceSource source)> markPresence
        = [](const QString&, PresenceSource) {};
    // The listed device with this fingerprint, whatever the letter case.
    std::function<std::optional<Device>(const std::optional<QString>& fingerprint)> deviceByFingerprint
        = [](const std::optional<QString>&) { return std::optional<Device>(); };
    // A DNS-SD service went away: the device is checked at once by the heartbeat.
    std::function<void(const QString& fingerprint, const QString& ip, int port)> markServiceLost
        = [](const QString&, const QString&, int) {};
};

// The hooks over the nearby-devices notifier.
std::shared_ptr<NearbySightingHooks> makeNearbySightingHooks(ProviderContainer& container);

inline const Provider<NearbySightingHooks> nearbySightingHooksProvider { "nearbySightingHooksProvider",
    makeNearbySightingHooks };

} // namespace wendaro
