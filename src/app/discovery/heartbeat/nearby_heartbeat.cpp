// Rounds every 15 s, a follow-up 2 s after a round while devices are due for an early
// check, and the removal of silent devices.

#include "discovery/heartbeat/nearby_heartbeat.h"

#include "core/logging/network_log_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "hosting/server/server_notifier.h"

namespace wendaro {

namespace {

// Pairs a probe's outcome with the device it was sent to, since results reach the handler apart
// from the loop that chose the devices and a failed check carries no device of its own.
struct HeartbeatCheck {
    Device checked;
    // Empty when the check got no device back, and also when the notifier was gone before the
    // check began.
    std::optional<Device> answer;
};

} // namespace

NearbyHeartbeat::NearbyHeartbeat(NearbyDevicesNotifier& nearby)
    : m_nearby(nearby)
{
}

// Halts both timers but leaves the due marks and a round already in flight as they are.
void NearbyHeartbeat::stop()
{
    m_timer.stop();
    m_followUpTimer.reset();
}

// The follow-up timer serves all marked devices together, so it is dropped only when the last mark
// goes.
void NearbyHeartbeat::clearDueMark(const QString& fingerprint)
{
    m_dueFingerprints.remove(fingerprint);
    if (m_dueFingerprints.isEmpty()) {
        m_followUpTimer.reset();
    }
}

void NearbyHeartbeat::clearDueMarks()
{
    m_dueFingerprints.clear();
    m_followUpTimer.reset();
}

// Can be called again to restart: the old connection is cut first, as otherwise each timeout would
// call tick() twice. The first round comes one full period after the call, not at once.
void NearbyHeartbeat::start()
{
    m_timer.stop();
    m_timer.disconnect();
    m_timer.setSingleShot(false);
    m_timer.setInterval(m_nearby.options().heartbeatPeriod);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    m_timer.start();
}

// At most one round runs at a time. A call during a round starts nothing and only makes sure a
// follow-up is armed, so a newly marked device need not wait for the next period.
void NearbyHeartbeat::tick()
{
    if (isRunning()) {
        armFollowUpCheck();
        return;
    }
    const LifetimeGuard alive = m_nearby.lifetimeGuard();
    const CompletionSignal running = CompletionSignal::forTask(round());
    // Set before the watcher below starts: a round that returns early is already complete here,
    // and the watcher then clears this field at once.
    m_inFlight = running;
    // Runs whether the round ended normally or by failure, so a failed round never blocks
    // later ones.
    [](NearbyHeartbeat* self, LifetimeGuard alive, CompletionSignal round) -> QCoro::Task<> {
        try {
            co_await round;
        } catch (...) {
        }
        // The heartbeat may have been destroyed during the await, so the guard is tested before
        // self is touched.
        if (!alive) {
            co_return;
        }
        if (self->m_inFlight && self->m_inFlight->isSameAs(round)) {
            self->m_inFlight.reset();
        }
        self->armFollowUpCheck();
    }(this, alive, running);
}

void NearbyHeartbeat::armFollowUpCheck()
{
    // A pending follow-up keeps its deadline; further marks do not push it back.
    if (m_followUpTimer || !hasDueDevices()) {
        return;
    }
    m_followUpTimer = std::make_unique<QTimer>();
    m_followUpTimer->setSingleShot(true);
    m_followUpTimer->setInterval(m_nearby.options().followUpDelay);
    QObject::connect(m_followUpTimer.get(), &QTimer::timeout, m_followUpTimer.get(), [this] {
        // Deleted later: this runs inside the timer's own signal.
        m_followUpTimer.release()->deleteLater();
        tick();
    });
    m_followUpTimer->start();
}

// Marks alone are not enough: one whose device is no longer listed would otherwise keep arming
// follow-ups with nothing to check.
bool NearbyHeartbeat::hasDueDevices() const
{
    if (m_dueFingerprints.isEmpty()) {
        return false;
    }
    for (const Device& device : m_nearby.state().devices) {
        if (m_dueFingerprints.contains(device.fingerprint)) {
            return true;
        }
    }
    return false;
}

// A lost service does not remove the device; it only withdraws the mDNS evidence and asks for an
// early check. The device is sought by fingerprint, then by exact address and port.
void NearbyHeartbeat::markServiceLost(const std::optional<QString>& fingerprint, const QString& ip, int port)
{
    std::optional<Device> device = m_nearby.deviceByFingerprint(fingerprint);
    if (!device) {
        for (const Device& listed : m_nearby.orderedDevices()) {
            if (listed.ip == ip && listed.port == port) {
                device = listed;
                break;
            }
        }
    }
    // With no listed device, the advertised fingerprint in lower case still finds a presence
    // record to update.
    const QString key = device ? device->fingerprint : fingerprint.value_or(QString()).toLower();
    if (key.isEmpty()) {
        return;
    }
    if (PresenceRecord* found = m_nearby.findPresence(key)) {
        found->lastMdns.reset();
    }
    if (!device) {
        return;
    }
    m_dueFingerprints.insert(device->fingerprint);
    tick();
}

QCoro::Task<> NearbyHeartbeat::round()
{
    NearbyDevicesNotifier& nearby = m_nearby;
    if (!nearby.discoverable() || nearby.state().scanningNow || nearby.isRefreshRunning()) {
        co_return;
    }
    if (!nearby.container().read(serverProvider).state()) {
        co_return;
    }
    // Pruning comes before the selection so that silent devices take no places in the batch.
    pruneStaleDevices(nearby.now());
    if (nearby.state().devices.isEmpty()) {
        co_return;
    }
    const DiscoveryTime current = nearby.now();
    const int batch = nearby.heartbeatBatchSize();
    QList<Device> selection;
    const QList<Device> candidates = nearby.orderedDevices();
    // Due devices get the first places. With a batch of 4 and 3 due devices, one place is left for
    // the regular checks; with 4 or more due, none is.
    for (const Device& device : candidates) {
        if (selection.size() < batch && m_dueFingerprints.contains(device.fingerprint)) {
            selection.append(device);
        }
    }
    // Fixed before the next loop appends, so that only the due part is searched for duplicates.
    const qsizetype dueCount = selection.size();
    for (const Device& device : candidates) {
        if (selection.size() >= batch) {
            break;
        }
        const bool alreadySelected = std::any_of(selection.cbegin(), selection.cbegin() + dueCount,
            [&](const Device& chosen) { return chosen.fingerprint == device.fingerprint; });
        const PresenceRecord* record = nearby.presenceOf(device.fingerprint);
        const std::optional<DiscoveryTime> seen = nearby.lastSeenAt(device.ip);
        if (!alreadySelected && isDueForCheck(record, lastSignOfLife(seen, record, current), current)) {
            selection.append(device);
        }
    }
    if (selection.isEmpty()) {
        co_return;
    }

    const LifetimeGuard alive = nearby.lifetimeGuard();
    std::vector<TaskFactory<HeartbeatCheck>> checks;
    for (const Device& device : std::as_const(selection)) {
        checks.push_back([notifier = &nearby, alive, device, current]() -> QCoro::Task<HeartbeatCheck> {
            if (!alive) {
                co_return HeartbeatCheck { device, std::nullopt };
            }
            // Noted before the await, so a check that fails or is still running counts as made.
            // All checks of a round share the same time.
            notifier->presenceRecord(device.fingerprint).lastCheck = current;
            NearbyDevicesNotifier::CheckResult result
                = co_await notifier->checkDevice(device.ip, device.port, device.fingerprint);
            co_return HeartbeatCheck { device, std::move(result.second) };
        });
    }
    // Named first: GCC 12 may destroy a temporary of a co_await expression twice.
    std::shared_ptr<TaskPool<HeartbeatCheck>> pool = runTaskPool(batch, std::move(checks));
    co_await nearby.consumeWhileDiscoverable(std::move(pool),
        [this](const HeartbeatCheck& check) { handleResult(check.checked, check.checked.ip, check.answer); });
}

// A recently announced device is allowed one failure: the first gives 1 < 2 and it stays, the
// second gives 2 < 2 and it goes. Without a recent announcement the threshold is 1, so the first
// failure removes it. A stale device goes at any count.
void NearbyHeartbeat::handleResult(
    const Device& checked, const QString& ip, const std::optional<Device>& answer)
{
    PresenceRecord& record = m_nearby.presenceRecord(checked.fingerprint);
    const DiscoveryTime current = m_nearby.now();
    if (answer) {
        m_nearby.recordDevice(*answer);
        return;
    }
    record.failedChecks += 1;
    const std::optional<DiscoveryTime> seen = m_nearby.lastSeenAt(ip);
    const bool stale = isStale(lastSignOfLife(seen, &record, current), current);
    const int threshold = recentlyAnnounced(record, current) ? 2 : 1;
    if (record.failedChecks < threshold && !stale) {
        return;
    }
    m_nearby.addLog(QStringLiteral("[TCP] Removed ") + checked.alias + QStringLiteral(", ") + ip
        + QStringLiteral(" after ") + QString::number(record.failedChecks)
        + QStringLiteral(" failed heartbeat checks"));
    m_nearby.removeDeviceByIp(ip);
}

// Addresses are collected first and dropped together at the end, so the list is not changed while
// it is walked.
void NearbyHeartbeat::pruneStaleDevices(DiscoveryTime current)
{
    m_nearby.prunePresenceRecords(current);
    if (m_nearby.state().devices.isEmpty()) {
        return;
    }
    QStringList staleIps;
    for (const Device& device : m_nearby.orderedDevices()) {
        const std::optional<DiscoveryTime> seen = m_nearby.lastSeenAt(device.ip);
        if (isStale(lastSignOfLife(seen, m_nearby.presenceOf(device.fingerprint), current), current)) {
            staleIps.append(device.ip);
        }
    }
    if (staleIps.isEmpty()) {
        return;
    }
    for (const QString& ip : std::as_const(staleIps)) {
        // Must be read before the addresses are dropped, as the device list is what maps an
        // address to its fingerprint.
        const QString fingerprint = m_nearby.state().devices.value(ip).fingerprint;
        m_nearby.forgetSightings(ip, fingerprint);
        m_dueFingerprints.remove(fingerprint);
    }
    if (m_dueFingerprints.isEmpty()) {
        // Also reached from the follow-up's own timeout, which has by then released the timer from
        // this pointer, so the reset cannot delete a timer that is still emitting.
        m_followUpTimer.reset();
    }
    m_nearby.dropAddresses(staleIps);
}

} // namespace wendaro
