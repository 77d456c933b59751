/*
 * Connects the pairing code to the real probe client and the nearby list. Each call is forwarded
 * to a provider read from the container at that moment, so the object keeps no state of its own
 * beyond the container reference. The repair delay is a constant.
 */
#include "discovery/pairing/client_pairing_hooks.h"

#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/probes/peer_probe_client.h"

namespace wendaro {

namespace {

constexpr std::chrono::milliseconds kRepairDelay { 2000 };

class DiscoveryPairingHooks final : public ClientPairingHooks {
public:
    explicit DiscoveryPairingHooks(ProviderContainer& container)
        : m_container(container)
    {
    }

    QCoro::Task<std::optional<Device>> probeInfo(QString ip, int port) override
    {
        PeerProbeClient& probes = m_container.read(peerProbeClientProvider);
        const std::optional<Device> device = co_await probes.probeInfo(ip, port, true);
        co_return device;
    }
    void removeNearbyDevice(const QString& ip) override
    {
        m_container.read(nearbyDevicesProvider).removeDeviceByIp(ip);
    }
    std::chrono::milliseconds repairDelay() const override { return kRepairDelay; }

private:
    // Held by reference, so the hooks must not be used after the container is gone.
    ProviderContainer& m_container;
};

} // namespace

std::shared_ptr<ClientPairingHooks> makeClientPairingHooks(ProviderContainer& container)
{
    return std::make_shared<DiscoveryPairingHooks>(container);
}

} // namespace wendaro
