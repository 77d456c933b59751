// The nearby-devices list as the announcement listeners see it. The notifier is read when a
// step runs, not when the steps are made, so that making them starts no heartbeat.

#include "discovery/multicast/nearby_sighting_hooks.h"
#include "discovery/nearby/nearby_devices_notifier.h"

namespace wendaro {

std::shared_ptr<NearbySightingHooks> makeNearbySightingHooks(ProviderContainer& container)
{
    auto hooks = std::make_shared<NearbySightingHooks>();
    ProviderContainer* c = &container;
    hooks->isDiscoverable = [c] { return c->read(nearbyDevicesProvider).state().discoverable; };
    hooks->probeHello
        = [c](QString ip, int port, std::optional<QString> fingerprint, ProbeCancelToken cancel) {
              return c->read(nearbyDevicesProvider)
                  .probeHello(std::move(ip), port, std::move(fingerprint), std::move(cancel));
          };
    hooks->removeDeviceByIp = [c](const QString& ip, const std::optional<QString>& fingerprint) {
        return c->read(nearbyDevicesProvider).removeDeviceByIp(ip, fingerprint);
    };
    hooks->markPresence = [c](const QString& fingerprint, PresenceSource source) {
        c->read(nearbyDevicesProvider).markPresence(fingerprint, source);
    };
    hooks->deviceByFingerprint = [c](const std::optional<QString>& fingerprint) {
        return c->read(nearbyDevicesProvider).deviceByFingerprint(fingerprint);
    };
    hooks->markServiceLost = [c](const QString& fingerprint, const QString& ip, int port) {
        c->read(nearbyDevicesProvider)
            .markServiceLost(
                fingerprint.isEmpty() ? std::nullopt : std::optional<QString>(fingerprint), ip, port);
    };
    return hooks;
}

} // namespace wendaro
