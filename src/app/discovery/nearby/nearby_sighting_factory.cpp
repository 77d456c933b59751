// The nearby-devices list as the announcement listeners see it. The notifier is read when a
// step runs, not when the steps are made, so that making them starts no heartbeat.

#include "discovery/multicast/nearby_sighting_hooks.h"
#include "discovery/nearby/nearby_devices_notifier.h"

namespace wendaro {

namespace {

// Keeps no state but the reference to the container, which must outlive each shared pointer to
// this object. Every override goes through nearby(), so the notifier is looked up anew for each
// step.
class NotifierSightings final : public NearbySightingHooks {
public:
    explicit NotifierSightings(ProviderContainer& container)
        : m_container(container)
    {
    }

    bool isDiscoverable() const override { return nearby().state().discoverable; }
    // Returns the notifier's own task without awaiting it; the arguments come by value and are
    // moved on, so the task does not depend on variables of the caller.
    QCoro::Task<std::optional<Device>> probeHello(
        QString ip, int port, std::optional<QString> fingerprint, ProbeCancelToken cancel) override
    {
        return nearby().probeHello(std::move(ip), port, std::move(fingerprint), std::move(cancel));
    }
    bool removeDeviceByIp(const QString& ip, const std::optional<QString>& fingerprint) override
    {
        return nearby().removeDeviceByIp(ip, fingerprint);
    }
    void markPresence(const QString& fingerprint, PresenceSource source) override
    {
        nearby().markPresence(fingerprint, source);
    }
    std::optional<Device> deviceByFingerprint(const std::optional<QString>& fingerprint) const override
    {
        return nearby().deviceByFingerprint(fingerprint);
    }
    void markServiceLost(const QString& fingerprint, const QString& ip, int port) override
    {
        nearby().markServiceLost(
            fingerprint.isEmpty() ? std::nullopt : std::optional<QString>(fingerprint), ip, port);
    }

private:
    // Const, yet it gives a mutable notifier: constness does not extend through the container
    // reference, which lets the const overrides use it too.
    NearbyDevicesNotifier& nearby() const { return m_container.read(nearbyDevicesProvider); }

    ProviderContainer& m_container;
};

} // namespace

std::shared_ptr<NearbySightingHooks> makeNearbySightingHooks(ProviderContainer& container)
{
    return std::make_shared<NotifierSightings>(container);
}

} // namespace wendaro
