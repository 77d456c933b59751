#include "discovery/pairing/client_pairing_hooks.h"

#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/probes/peer_probe_client.h"

namespace wendaro {

std::shared_ptr<ClientPairingHooks> makeClientPairingHooks(ProviderContainer& container)
{
    auto hooks = std::make_shared<ClientPairingHooks>();
    ProviderContainer* owner = &container;
    hooks->probeInfo = [owner](QString ip, int port) -> QCoro::Task<std::optional<Device>> {
        PeerProbeClient& probes = owner->read(peerProbeClientProvider);
        const std::optional<Device> device = co_await probes.probeInfo(ip, port, true);
        co_return device;
    };
    hooks->removeNearbyDevice
        = [owner](const QString& ip) { owner->read(nearbyDevicesProvider).removeDeviceByIp(ip); };
    return hooks;
}

} // namespace wendaro
