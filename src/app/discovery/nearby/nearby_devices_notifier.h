#pragma once

#include "core/async/completion_signal.h"
#include "core/async/lifetime_guard.h"
#include "core/enums/presence_source.h"
#include "core/providers/notifier.h"
#include "core/providers/provider_container.h"
#include "core/records/device.h"
#include "core/records/favorite_device.h"
#include "core/records/nearby_devices_state.h"
#include "discovery/heartbeat/nearby_heartbeat.h"
#include "discovery/heartbeat/presence_record.h"
#include "discovery/network_change/multicast_restart.h"
#include "discovery/pool/task_pool.h"
#include "discovery/probes/probe_cancel.h"
#include "discovery/scans/nearby_scans.h"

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
#include <source_location>
#include <utility>

namespace wendaro {

class PeerProbeClient;
struct DiscoveryChannels;

// The most devices the nearby list holds, and the most fingerprints it keeps a presence
// record for. A stranger answering hellos from hundreds of addresses, each with a certificate
// of its own, would otherwise grow the list, and every screen that shows it, without end.
inline constexpr qsizetype kMaxNearbyDevices = 256;
inline constexpr qsizetype kMaxPresenceRecords = 4 * kMaxNearbyDevices;
// The most hello probes in flight at once: announcements name the address and port to probe,
// and one sender can name as many as it likes.
inline constexpr qsizetype kMaxHellosInFlight = 64;

struct NearbyDevicesOptions {
    // Wall-clock microseconds; tests pass their own clock.
    std::function<DiscoveryTime()> clock;
    std::chrono::milliseconds heartbeatPeriod { 15'000 };
    std::chrono::milliseconds followUpDelay { 2'000 };
    // Desktops check 8 devices per heartbeat round and probe 85 addresses at a time, phones
    // 4 and 64.
    bool desktop = true;
    qsizetype maxDevices = kMaxNearbyDevices;
};

// The instances of this system found on the local network, and everything that keeps the
// list true: when each was last seen, a presence record per fingerprint and the hello probes
// in flight. It is the only writer of the list; the probes add deduplication and bookkeeping
// to those of the PeerProbeClient. Its pieces keep the list true over time: the heartbeat
// (15 s, and 2 s after a round while devices are due) checks a few listed devices per round
// and removes those that stop answering; the scans look for devices actively; the multicast
// restart follows a change of network.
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
    // At the list's bound, a device at a new address takes the place of the device not paired
    // here that was seen longest ago; paired devices are never pushed out.
    void recordDevice(const Device& device);
    // With an expected fingerprint (an exit announcement) a device with another one stays.
    bool removeDeviceByIp(
        const QString& ip, const std::optional<QString>& expectedFingerprint = std::nullopt);
    void markPresence(const QString& fingerprint, PresenceSource source);
    void clearDueMark(const QString& fingerprint) { m_heartbeat.clearDueMark(fingerprint); }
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
    // Callers of the same address and port share one request, which every one of them
    // waits for. A caller that gives up gets nothing; the request goes on while another
    // caller still waits for it, and is aborted, recording nothing, once none does.
    QCoro::Task<std::optional<Device>> probeHello(QString ip, int port,
        std::optional<QString> expectedFingerprint = std::nullopt, ProbeCancelToken cancel = {});
    QCoro::Task<CheckResult> checkDevice(QString ip, int port, QString expectedFingerprint);
    QCoro::Task<std::optional<Device>> requestDevice(
        QString ip, int port, std::optional<QString> expectedFingerprint = std::nullopt);

    // --- multicast entry points ---
    void announce(bool force, bool burst = true);
    QCoro::Task<> sendExitAnnouncement();
    QCoro::Task<> announceExitAndDrain();

    // --- heartbeat (NearbyHeartbeat) ---
    void startHeartbeat() { m_heartbeat.start(); }
    void heartbeatTick() { m_heartbeat.tick(); }
    void markServiceLost(const std::optional<QString>& fingerprint, const QString& ip, int port)
    {
        m_heartbeat.markServiceLost(fingerprint, ip, port);
    }
    QCoro::Task<> heartbeatRound() { return m_heartbeat.round(); }
    void armFollowUpCheck() { m_heartbeat.armFollowUpCheck(); }
    bool hasDueDevices() const { return m_heartbeat.hasDueDevices(); }
    void pruneStaleDevices(DiscoveryTime now) { m_heartbeat.pruneStaleDevices(now); }
    void handleHeartbeatResult(const Device& checked, const QString& ip, const std::optional<Device>& answer)
    {
        m_heartbeat.handleResult(checked, ip, answer);
    }

    // --- scans (NearbyScans) ---
    QCoro::Task<> refreshKnownDevices(bool force = false) { return m_scans.refreshKnownDevices(force); }
    QCoro::Task<> probeFavorites(QList<FavoriteDevice> favorites)
    {
        return m_scans.probeFavorites(std::move(favorites));
    }
    QCoro::Task<> scanSubnet(
        QStringList pairedIps, QString localIp, int port, std::optional<int> limit = std::nullopt)
    {
        return m_scans.scanSubnet(std::move(pairedIps), std::move(localIp), port, limit);
    }
    // False when nothing was scanned (an invalid range, or no candidate in it).
    QCoro::Task<bool> scanIpRange(QStringList pairedIps, int port, QString range)
    {
        return m_scans.scanIpRange(std::move(pairedIps), port, std::move(range));
    }

    // --- network change (MulticastRestart) ---
    // True when multicast is on and its listener was restarted, false when it was stopped.
    QCoro::Task<bool> restartMulticastAfterNetworkChange()
    {
        return m_multicastRestart.restartAfterNetworkChange();
    }

    // --- what the pieces share with the list ---
    const NearbyDevicesOptions& options() const { return m_options; }
    ProviderContainer& container() const { return m_container; }
    const std::shared_ptr<DiscoveryChannels>& channels() const { return m_channels; }
    NearbyHeartbeat& heartbeat() { return m_heartbeat; }
    // Coroutines that outlive a wait check it before touching the notifier or its pieces.
    LifetimeGuard lifetimeGuard() const { return m_lifetime.guard(); }
    bool discoverable() const { return state().discoverable; }
    void addLog(const QString& text, std::source_location where = std::source_location::current()) const;
    PresenceRecord& presenceRecord(const QString& fingerprint);
    // The record, if there is one; none is made.
    PresenceRecord* findPresence(const QString& fingerprint);
    std::optional<DiscoveryTime> lastSeenAt(const QString& ip) const;
    // Forgets when the address was last seen and the fingerprint's presence record.
    void forgetSightings(const QString& ip, const QString& fingerprint);
    void dropAddresses(const QStringList& ips);
    // Hands each result of the pool to `handle` as it arrives, until the pool ends or the
    // state stops being discoverable (the rest is then dropped).
    template <class T, class Handle>
    QCoro::Task<> consumeWhileDiscoverable(std::shared_ptr<TaskPool<T>> pool, Handle handle)
    {
        const LifetimeGuard alive = lifetimeGuard();
        while (std::optional<T> result = co_await pool->results().next()) {
            if (!alive) {
                co_return;
            }
            if (!discoverable()) {
                pool->cancel();
                co_return;
            }
            handle(*result);
        }
    }

    // For tests and diagnostics.
    const PresenceRecord* presenceOf(const QString& fingerprint) const;
    bool isDue(const QString& fingerprint) const { return m_heartbeat.isDue(fingerprint); }
    bool isFollowUpPending() const { return m_heartbeat.isFollowUpPending(); }
    bool isHeartbeatRunning() const { return m_heartbeat.isRunning(); }
    bool isRefreshRunning() const { return m_scans.isRefreshRunning(); }
    const QTimer& heartbeatTimer() const { return m_heartbeat.timer(); }
    std::shared_ptr<TaskPool<std::optional<Device>>> subnetPool(const QString& localIp) const
    {
        return m_scans.subnetPool(localIp);
    }

private:
    // Replaces the device map; a moved device goes to the end, a replaced one keeps its place.
    void putDevice(const Device& device, const std::optional<QString>& movedFrom);
    // At the bound, removes the unpaired device seen longest ago, if there is one.
    void makeRoom();
    // Forgets the hello times that no longer hold a probe back, once their table has grown.
    void pruneHelloTimes(DiscoveryTime now);
    QCoro::Task<> waitForFavoriteUpdate(Device device);
    std::optional<Device> reuseKnownDevice(
        const std::optional<Device>& device, const std::optional<QString>& expectedFingerprint);

    ProviderContainer& m_container;
    std::shared_ptr<PeerProbeClient> m_probes;
    std::shared_ptr<DiscoveryChannels> m_channels;
    NearbyDevicesOptions m_options;

    // One hello request to an address and port, shared by every caller that asks for it
    // while it runs. It is aborted only once every caller waiting for it has given up.
    struct HelloInFlight {
        CompletionSignal done;
        ProbeCancelToken request = std::make_shared<ProbeCancel>();
        int holding = 0; // callers waiting that have not given up
    };
    static void holdHello(const std::shared_ptr<HelloInFlight>& flight, const ProbeCancelToken& cancel);

    QHash<QString, std::shared_ptr<HelloInFlight>> m_inFlightHellos;
    QHash<QString, DiscoveryTime> m_lastHelloAt;
    qsizetype m_helloTimesPruneAt = 2 * kMaxHellosInFlight;
    QHash<QString, DiscoveryTime> m_lastSeenAt;
    QHash<QString, PresenceRecord> m_presence;
    std::optional<DiscoveryTime> m_lastPresencePrune;
    NearbyHeartbeat m_heartbeat { *this };
    NearbyScans m_scans { *this };
    MulticastRestart m_multicastRestart { *this };
    Lifetime m_lifetime;
};

std::shared_ptr<NearbyDevicesNotifier> makeNearbyDevicesNotifier(ProviderContainer& container);

inline const Provider<NearbyDevicesNotifier> nearbyDevicesProvider { "nearbyDevicesProvider",
    makeNearbyDevicesNotifier };

} // namespace wendaro
