#pragma once

#include "core/enums/presence_source.h"
#include "core/providers/notifier.h"
#include "core/providers/provider_container.h"
#include "core/records/device.h"
#include "core/records/favorite_device.h"
#include "core/records/nearby_devices_state.h"
#include "discovery/heartbeat/presence_record.h"
#include "discovery/nearby/shared_operation.h"
#include "discovery/pool/task_pool.h"
#include "discovery/probes/probe_cancel.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <utility>

namespace wendaro {

class PeerProbeClient;
struct DiscoveryChannels;

struct NearbyDevicesOptions {
    // Wall-clock microseconds; tests pass their own clock.
    std::function<DiscoveryTime()> clock;
    std::chrono::milliseconds heartbeatPeriod { 15'000 };
    std::chrono::milliseconds followUpDelay { 2'000 };
    // Desktops check 8 devices per heartbeat round and probe 85 addresses at a time, phones
    // 4 and 64.
    bool desktop = true;
};

// The instances of this system found on the local network, and everything that keeps the
// list true: when each was last seen, a presence record per fingerprint, the devices due for
// an early check, the hello probes in flight and the pools of the running subnet scans. It
// is the only writer of the list; the probes add deduplication and bookkeeping to those of
// the PeerProbeClient. Its heartbeat (15 s, and 2 s after a round while devices are due)
// checks a few listed devices per round and removes those that stop answering.
class NearbyDevicesNotifier : public Notifier<NearbyDevicesState> {
public:
    using CheckResult = std::pair<QString, std::optional<Device>>;

    NearbyDevicesNotifier(ProviderContainer& container, std::shared_ptr<PeerProbeClient> probes,
        std::shared_ptr<DiscoveryChannels> channels, NearbyDevicesOptions options = {});
    ~NearbyDevicesNotifier() override;

    int heartbeatBatchSize() const { return m_options.desktop ? 8 : 4; }
    int scanPoolLimit() const { return m_options.desktop ? 85 : 64; }
    DiscoveryTime now() const;

    // --- the list ---
    void recordDevice(const Device& device);
    // With an expected fingerprint (an exit announcement) a device with another one stays.
    bool removeDeviceByIp(
        const QString& ip, const std::optional<QString>& expectedFingerprint = std::nullopt);
    void markPresence(const QString& fingerprint, PresenceSource source);
    void clearDueMark(const QString& fingerprint);
    void prunePresenceRecords(DiscoveryTime now);
    void maybePrunePresence(DiscoveryTime now);
    std::optional<Device> deviceByFingerprint(const std::optional<QString>& fingerprint) const;
    std::optional<Device> deviceAt(const QString& ip) const;
    bool isKnownIp(const QString& ip) const;
    // The listed devices in the order they were first listed.
    QList<Device> orderedDevices() const;
    void setScanning(bool scanning);
    void clearNearbyDevices();
    void disposeNearbyDevices();

    // --- probes ---
    // A cancelled probe that this call started is aborted and records nothing; one that it
    // joins goes on for the others waiting for it.
    QCoro::Task<std::optional<Device>> probeHello(QString ip, int port,
        std::optional<QString> expectedFingerprint = std::nullopt, ProbeCancelToken cancel = {});
    QCoro::Task<CheckResult> checkDevice(QString ip, int port, QString expectedFingerprint);
    QCoro::Task<std::optional<Device>> requestDevice(
        QString ip, int port, std::optional<QString> expectedFingerprint = std::nullopt);

    // --- multicast entry points ---
    void announce(bool force, bool burst = true);
    QCoro::Task<> sendExitAnnouncement();
    QCoro::Task<> announceExitAndDrain();

    // --- heartbeat ---
    void startHeartbeat();
    void heartbeatTick();
    void markServiceLost(const std::optional<QString>& fingerprint, const QString& ip, int port);
    QCoro::Task<> heartbeatRound();
    void armFollowUpCheck();
    bool hasDueDevices() const;
    void pruneStaleDevices(DiscoveryTime now);
    void handleHeartbeatResult(const Device& checked, const QString& ip, const std::optional<Device>& answer);

    // --- scans ---
    QCoro::Task<> refreshKnownDevices(bool force = false);
    QCoro::Task<> probeFavorites(QList<FavoriteDevice> favorites);
    QCoro::Task<> scanSubnet(
        QStringList pairedIps, QString localIp, int port, std::optional<int> limit = std::nullopt);
    // False when nothing was scanned (an invalid range, or no candidate in it).
    QCoro::Task<bool> scanIpRange(QStringList pairedIps, int port, QString range);

    // --- network change ---
    // True when multicast is on and its listener was restarted, false when it was stopped.
    QCoro::Task<bool> restartMulticastAfterNetworkChange();

    // For tests and diagnostics.
    const PresenceRecord* presenceOf(const QString& fingerprint) const;
    bool isDue(const QString& fingerprint) const { return m_dueFingerprints.contains(fingerprint); }
    bool isFollowUpPending() const { return m_followUpTimer != nullptr; }
    bool isHeartbeatRunning() const
    {
        return m_heartbeatInFlight != nullptr && !m_heartbeatInFlight->isDone();
    }
    bool isRefreshRunning() const { return m_refreshInFlight != nullptr && !m_refreshInFlight->isDone(); }
    const QTimer& heartbeatTimer() const { return m_heartbeatTimer; }
    std::shared_ptr<TaskPool<std::optional<Device>>> subnetPool(const QString& localIp) const
    {
        return m_subnetPools.value(localIp);
    }

private:
    bool discoverable() const { return state().discoverable; }
    void addLog(const QString& text) const;
    PresenceRecord& presenceRecord(const QString& fingerprint);
    // Replaces the device map; a moved device goes to the end, a replaced one keeps its place.
    void putDevice(const Device& device, const std::optional<QString>& movedFrom);
    void dropAddresses(const QStringList& ips);
    QCoro::Task<> waitForFavoriteUpdate(Device device);
    std::optional<Device> reuseKnownDevice(
        const std::optional<Device>& device, const std::optional<QString>& expectedFingerprint);
    QCoro::Task<> runRefresh();
    // Hands each result of the pool to `handle` as it arrives, until the pool ends or the
    // state stops being discoverable (the rest is then dropped).
    template <class T, class Handle>
    QCoro::Task<> consumeWhileDiscoverable(std::shared_ptr<TaskPool<T>> pool, Handle handle)
    {
        const std::shared_ptr<bool> alive = m_alive;
        while (std::optional<T> result = co_await pool->results().next()) {
            if (!*alive) {
                co_return;
            }
            if (!discoverable()) {
                pool->cancel();
                co_return;
            }
            handle(*result);
        }
    }
    // Records each device that answers.
    QCoro::Task<> recordAnswers(std::shared_ptr<TaskPool<std::optional<Device>>> pool);
    TaskFactory<std::optional<Device>> requestTask(
        QString ip, int port, std::optional<QString> expected, bool skipWhenListed);

    ProviderContainer& m_container;
    std::shared_ptr<PeerProbeClient> m_probes;
    std::shared_ptr<DiscoveryChannels> m_channels;
    NearbyDevicesOptions m_options;

    QHash<QString, std::shared_ptr<SharedOperation>> m_inFlightHellos;
    QHash<QString, DiscoveryTime> m_lastHelloAt;
    QHash<QString, DiscoveryTime> m_lastSeenAt;
    QHash<QString, PresenceRecord> m_presence;
    QSet<QString> m_dueFingerprints;
    QHash<QString, std::shared_ptr<TaskPool<std::optional<Device>>>> m_subnetPools;
    std::shared_ptr<SharedOperation> m_refreshInFlight;
    std::shared_ptr<SharedOperation> m_heartbeatInFlight;
    std::optional<DiscoveryTime> m_lastRefreshEnd;
    std::optional<DiscoveryTime> m_lastPresencePrune;
    QTimer m_heartbeatTimer;
    std::unique_ptr<QTimer> m_followUpTimer;
    // Coroutines that outlive a wait check it before touching the notifier.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

std::shared_ptr<NearbyDevicesNotifier> makeNearbyDevicesNotifier(ProviderContainer& container);

inline const Provider<NearbyDevicesNotifier> nearbyDevicesProvider { "nearbyDevicesProvider",
    makeNearbyDevicesNotifier };

} // namespace wendaro
