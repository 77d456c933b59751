// The nearby-devices list as the host's device routes and the announcement listeners see
// it. The notifier is read when a hook runs, not when the hooks are made, so that making the
// hooks starts no heartbeat.

#include "discovery/nearby/nearby_hook_factories.h"

#include "discovery/multicast/nearby_sighting_hooks.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "hosting/routes/host_discovery_hooks.h"

namespace wendaro {

// Replaces four members of the hooks object the container provides, in place; whatever else that
// object holds keeps its value.
void installNearbyHostDiscoveryHooks(ProviderContainer& container)
{
    HostDiscoveryHooks* hooks = &container.read(hostDiscoveryHooksProvider);
    // The hooks keep this plain pointer and own nothing, so the container must outlive every call
    // made through them.
    ProviderContainer* c = &container;
    hooks->isDiscoverable = [c] { return c->read(nearbyDevicesProvider).state().discoverable; };
    hooks->nearbyDeviceAt = [c](const QString& ip) { return c->read(nearbyDevicesProvider).deviceAt(ip); };
    // The lambda is no coroutine: it hands on the notifier's task, and the strings are moved into
    // the call so that the task needs no variable of the caller.
    hooks->requestDevice = [c](QString ip, int port, std::optional<QString> fingerprint) {
        return c->read(nearbyDevicesProvider).requestDevice(std::move(ip), port, std::move(fingerprint));
    };
    hooks->recordDevice = [c](const Device& device) { c->read(nearbyDevicesProvider).recordDevice(device); };
}

// Unlike the host's hooks, these are built in a fresh object on each call, and the caller shares
// its ownership.
std::shared_ptr<NearbySightingHooks> makeNearbySightingHooks(ProviderContainer& container)
{
    auto hooks = std::make_shared<NearbySightingHooks>();
    ProviderContainer* c = &container;
    hooks->isDiscoverable = [c] { return c->read(nearbyDevicesProvider).state().discoverable; };
    hooks->probeHello
        = [c](QString ip, int port, std::optional<QString> fingerprint, ProbeCancelToken cancel) {
              // The cancel token travels with the probe, so the caller's own copy is what can
              // still reach the running probe.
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
