// The heartbeat of the nearby-devices list: rounds every 15 s, a follow-up 2 s after a
// round while devices are due for an early check, and the removal of silent devices.

#include "core/logging/network_log_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "hosting/server/server_notifier.h"

namespace wendaro {

namespace {

struct HeartbeatCheck {
    Device checked;
    std::optional<Device> answer;
};

} // namespace

void NearbyDevicesNotifier::startHeartbeat()
{
    m_heartbeatTimer.stop();
    m_heartbeatTimer.disconnect();
    m_heartbeatTimer.setSingleShot(false);
    m_heartbeatTimer.setInterval(m_options.heartbeatPeriod);
    QObject::connect(&m_heartbeatTimer, &QTimer::timeout, this, [this] { heartbeatTick(); });
    m_heartbeatTimer.start();
}

void NearbyDevicesNotifier::heartbeatTick()
{
    if (isHeartbeatRunning()) {
        armFollowUpCheck();
        return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    std::shared_ptr<SharedOperation> round = SharedOperation::start(heartbeatRound());
    m_heartbeatInFlight = round;
    // Runs whether the round ended normally or by failure, so a failed round never blocks
    // later ones.
    [](NearbyDevicesNotifier* self, std::shared_ptr<bool> alive,
        std::shared_ptr<SharedOperation> round) -> QCoro::Task<> {
        try {
            co_await round->wait();
        } catch (...) {
        }
        if (!*alive) {
            co_return;
        }
        if (self->m_heartbeatInFlight == round) {
            self->m_heartbeatInFlight.reset();
        }
        self->armFollowUpCheck();
    }(this, alive, round);
}

void NearbyDevicesNotifier::armFollowUpCheck()
{
    if (m_followUpTimer || !hasDueDevices()) {
        return;
    }
    m_followUpTimer = std::make_unique<QTimer>();
    m_followUpTimer->setSingleShot(true);
    m_followUpTimer->setInterval(m_options.followUpDelay);
    QObject::connect(m_followUpTimer.get(), &QTimer::timeout, this, [this] {
        // Deleted later: this runs inside the timer's own signal.
        m_followUpTimer.release()->deleteLater();
        heartbeatTick();
    });
    m_followUpTimer->start();
}

bool NearbyDevicesNotifier::hasDueDevices() const
{
    if (m_dueFingerprints.isEmpty()) {
        return false;
    }
    for (const Device& device : state().devices) {
        if (m_dueFingerprints.contains(device.fingerprint)) {
            return true;
        }
    }
    return false;
}

void NearbyDevicesNotifier::markServiceLost(
    const std::optional<QString>& fingerprint, const QString& ip, int port)
{
    std::optional<Device> device = deviceByFingerprint(fingerprint);
    if (!device) {
        for (const Device& listed : orderedDevices()) {
            if (listed.ip == ip && listed.port == port) {
                device = listed;
                break;
            }
        }
    }
    const QString key = device ? device->fingerprint : fingerprint.value_or(QString()).toLower();
    if (key.isEmpty()) {
        return;
    }
    if (const auto found = m_presence.find(key); found != m_presence.end()) {
        found->lastMdns.reset();
    }
    if (!device) {
        return;
    }
    m_dueFingerprints.insert(device->fingerprint);
    heartbeatTick();
}

QCoro::Task<> NearbyDevicesNotifier::heartbeatRound()
{
    if (!discoverable() || state().scanningNow || isRefreshRunning()) {
        co_return;
    }
    if (!m_container.read(serverProvider).state()) {
        co_return;
    }
    pruneStaleDevices(now());
    if (state().devices.isEmpty()) {
        co_return;
    }
    const DiscoveryTime current = now();
    const int batch = heartbeatBatchSize();
    QList<Device> selection;
    const QList<Device> candidates = orderedDevices();
    for (const Device& device : candidates) {
        if (selection.size() < batch && m_dueFingerprints.contains(device.fingerprint)) {
            selection.append(device);
        }
    }
    const qsizetype dueCount = selection.size();
    for (const Device& device : candidates) {
        if (selection.size() >= batch) {
            break;
        }
        const bool alreadySelected = std::any_of(selection.cbegin(), selection.cbegin() + dueCount,
            [&](const Device& chosen) { return chosen.fingerprint == device.fingerprint; });
        const PresenceRecord* record = presenceOf(device.fingerprint);
        const std::optional<DiscoveryTime> seen = m_lastSeenAt.contains(device.ip)
            ? std::optional<DiscoveryTime>(m_lastSeenAt.value(device.ip))
            : std::nullopt;
        if (!alreadySelected && isDueForCheck(record, lastSignOfLife(seen, record, current), current)) {
            selection.append(device);
        }
    }
    if (selection.isEmpty()) {
        co_return;
    }

    const std::shared_ptr<bool> alive = m_alive;
    std::vector<TaskFactory<HeartbeatCheck>> checks;
    for (const Device& device : std::as_const(selection)) {
        checks.push_back([this, alive, device, current]() -> QCoro::Task<HeartbeatCheck> {
            if (!*alive) {
                co_return HeartbeatCheck { device, std::nullopt };
            }
            presenceRecord(device.fingerprint).lastCheck = current;
            CheckResult result = co_await checkDevice(device.ip, device.port, device.fingerprint);
            co_return HeartbeatCheck { device, std::move(result.second) };
        });
    }
    // Named first: GCC 12 may destroy a temporary of a co_await expression twice.
    std::shared_ptr<TaskPool<HeartbeatCheck>> pool = runTaskPool(batch, std::move(checks));
    co_await consumeWhileDiscoverable(std::move(pool), [this](const HeartbeatCheck& check) {
        handleHeartbeatResult(check.checked, check.checked.ip, check.answer);
    });
}

void NearbyDevicesNotifier::handleHeartbeatResult(
    const Device& checked, const QString& ip, const std::optional<Device>& answer)
{
    PresenceRecord& record = presenceRecord(checked.fingerprint);
    const DiscoveryTime current = now();
    if (answer) {
        recordDevice(*answer);
        return;
    }
    record.failedChecks += 1;
    const std::optional<DiscoveryTime> seen
        = m_lastSeenAt.contains(ip) ? std::optional<DiscoveryTime>(m_lastSeenAt.value(ip)) : std::nullopt;
    const bool stale = isStale(lastSignOfLife(seen, &record, current), current);
    const int threshold = recentlyAnnounced(record, current) ? 2 : 1;
    if (record.failedChecks < threshold && !stale) {
        return;
    }
    addLog(QStringLiteral("[TCP] Removed ") + checked.alias + QStringLiteral(", ") + ip
        + QStringLiteral(" after ") + QString::number(record.failedChecks)
        + QStringLiteral(" failed heartbeat checks"));
    removeDeviceByIp(ip);
}

void NearbyDevicesNotifier::pruneStaleDevices(DiscoveryTime current)
{
    prunePresenceRecords(current);
    if (state().devices.isEmpty()) {
        return;
    }
    QStringList staleIps;
    for (const Device& device : orderedDevices()) {
        const std::optional<DiscoveryTime> seen = m_lastSeenAt.contains(device.ip)
            ? std::optional<DiscoveryTime>(m_lastSeenAt.value(device.ip))
            : std::nullopt;
        if (isStale(lastSignOfLife(seen, presenceOf(device.fingerprint), current), current)) {
            staleIps.append(device.ip);
        }
    }
    if (staleIps.isEmpty()) {
        return;
    }
    for (const QString& ip : std::as_const(staleIps)) {
        m_lastSeenAt.remove(ip);
        const QString fingerprint = state().devices.value(ip).fingerprint;
        m_presence.remove(fingerprint);
        m_dueFingerprints.remove(fingerprint);
    }
    if (m_dueFingerprints.isEmpty()) {
        m_followUpTimer.reset();
    }
    dropAddresses(staleIps);
}

} // namespace wendaro
