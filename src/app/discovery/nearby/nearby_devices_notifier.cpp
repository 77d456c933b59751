/*
 * Keeps the map of devices found nearby, keyed by address, and decides when a probe may change it.
 * An announcement reaches probeHello, which joins a running request, reuses a recent answer or
 * sends a new one; an accepted answer goes through recordDevice, which stamps the sighting tables
 * and then publishes the new list with setState. Sightings are held per address in m_lastSeenAt
 * and per fingerprint in m_presence, so removing a device has to clear both as well as its due
 * mark. Coroutines take a lifetime guard before they wait and test it before touching members
 * again. The heartbeat and the scans work on the same list through this class.
 */
#include "discovery/nearby/nearby_devices_notifier.h"

#include "core/identity/certificate_fingerprint.h"
#include "core/logging/logger.h"
#include "core/logging/network_log_notifier.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/records/network_endpoint.h"
#include "discovery/network_change/discovery_channels.h"
#include "discovery/probes/peer_probe_client.h"

#include <algorithm>
#include <QDateTime>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("NearbyDevices"));
// A listed device that was sent a hello at second 10 is answered from the list at 14.9 and probed
// again from 15.0 on.
constexpr DiscoveryTime kHelloReuseUs = 5 * kSecondUs;

} // namespace

NearbyDevicesNotifier::NearbyDevicesNotifier(ProviderContainer& container,
    std::shared_ptr<PeerProbeClient> probes, std::shared_ptr<DiscoveryChannels> channels,
    NearbyDevicesOptions options)
    : Notifier<NearbyDevicesState>([] {
        NearbyDevicesState initial;
        initial.discoverable = true;
        return initial;
    }())
    , m_container(container)
    , m_probes(std::move(probes))
    , m_channels(std::move(channels))
    , m_options(std::move(options))
{
    // Started in the body, when m_options and m_heartbeat have both been constructed.
    startHeartbeat();
}

NearbyDevicesNotifier::~NearbyDevicesNotifier()
{
    // Ended first, so that a coroutine resumed by the cancelling below already finds its guard
    // ended and leaves the members alone.
    m_lifetime.end();
    disposeNearbyDevices();
}

DiscoveryTime NearbyDevicesNotifier::now() const
{
    // The system clock gives milliseconds, so 1234 ms becomes 1,234,000 µs.
    return m_options.clock ? m_options.clock() : QDateTime::currentMSecsSinceEpoch() * 1000;
}

void NearbyDevicesNotifier::addLog(const QString& text, std::source_location where) const
{
    m_container.read(networkLogProvider).addLog(text, where);
}

PresenceRecord& NearbyDevicesNotifier::presenceRecord(const QString& fingerprint)
{
    // Makes an empty record when there is none. The reference is for immediate use: inserting into
    // or erasing from the QHash can invalidate it.
    return m_presence[fingerprint];
}

PresenceRecord* NearbyDevicesNotifier::findPresence(const QString& fingerprint)
{
    const auto found = m_presence.find(fingerprint);
    return found == m_presence.end() ? nullptr : &*found;
}

std::optional<DiscoveryTime> NearbyDevicesNotifier::lastSeenAt(const QString& ip) const
{
    const auto found = m_lastSeenAt.constFind(ip);
    return found == m_lastSeenAt.cend() ? std::nullopt : std::optional<DiscoveryTime>(*found);
}

void NearbyDevicesNotifier::forgetSightings(const QString& ip, const QString& fingerprint)
{
    m_lastSeenAt.remove(ip);
    m_presence.remove(fingerprint);
}

const PresenceRecord* NearbyDevicesNotifier::presenceOf(const QString& fingerprint) const
{
    const auto found = m_presence.constFind(fingerprint);
    return found == m_presence.cend() ? nullptr : &*found;
}

QList<Device> NearbyDevicesNotifier::orderedDevices() const
{
    return state().devices.values();
}

std::optional<Device> NearbyDevicesNotifier::deviceAt(const QString& ip) const
{
    const auto found = state().devices.constFind(ip);
    if (found == state().devices.cend()) {
        return std::nullopt;
    }
    return *found;
}

bool NearbyDevicesNotifier::isKnownIp(const QString& ip) const
{
    return state().devices.contains(ip);
}

std::optional<Device> NearbyDevicesNotifier::deviceByFingerprint(
    const std::optional<QString>& fingerprint) const
{
    // Without a fingerprint nothing matches; otherwise devices whose fingerprint is empty could be
    // taken for one another.
    if (!fingerprint || fingerprint->isEmpty()) {
        return std::nullopt;
    }
    // The map is keyed by address, so a fingerprint needs a walk over the whole list.
    for (const Device& device : state().devices) {
        if (sameFingerprint(device.fingerprint, *fingerprint)) {
            return device;
        }
    }
    return std::nullopt;
}

void NearbyDevicesNotifier::putDevice(const Device& device, const std::optional<QString>& movedFrom)
{
    NearbyDevicesState next = state();
    if (movedFrom) {
        next.devices.remove(*movedFrom);
    }
    next.devices.insert(device.ip, device);
    setState(std::move(next));
}

void NearbyDevicesNotifier::dropAddresses(const QStringList& ips)
{
    // The addresses are removed from one copy that is published once, so no state with only some
    // of them gone is ever set.
    NearbyDevicesState next = state();
    for (const QString& ip : ips) {
        next.devices.remove(ip);
    }
    setState(std::move(next));
}

// Takes the device by value because recordDevice does not await it: the coroutine frame needs a
// copy of its own. A std::exception from the dispatch is logged here and does not fail the probe
// that led to it.
QCoro::Task<> NearbyDevicesNotifier::waitForFavoriteUpdate(Device device)
{
    FavoriteDevicesNotifier& favorites = m_container.read(favoriteDevicesProvider);
    try {
        // Named first: GCC 12 may destroy a temporary of a co_await expression twice.
        UpdateFavoriteAddressAction update { device.fingerprint, device.alias, device.ip, device.port };
        co_await favorites.dispatch(std::move(update));
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Failed to update the address of a paired device"),
            QString::fromStdString(error.what()));
    }
}

void NearbyDevicesNotifier::recordDevice(const Device& heard)
{
    Device device = heard;
    device.normalize();
    const DiscoveryTime current = now();
    // The stamps come before the comparison with the listed device, so an unchanged device still
    // counts as seen and its failed checks start again from 0.
    m_lastSeenAt.insert(device.ip, current);
    PresenceRecord& record = presenceRecord(device.fingerprint);
    record.lastContact = current;
    record.lastCheck = current;
    record.failedChecks = 0;
    clearDueMark(device.fingerprint);

    const std::optional<Device> existing = deviceByFingerprint(device.fingerprint);
    // Nothing a screen shows has changed, so no new state is published and the paired entry is not
    // written.
    if (existing && *existing == device) {
        return;
    }
    // Same fingerprint, new address: a device going from address A to B has B stamped above, then
    // loses the stamp and the list entry of A, so it is never listed twice.
    if (existing && existing->ip != device.ip) {
        m_lastSeenAt.remove(existing->ip);
        putDevice(device, existing->ip);
        // Not awaited: a failed write only leaves the paired entry's old address until the next contact.
        waitForFavoriteUpdate(device);
        addLog(QStringLiteral("[TCP] Updated ") + device.alias + QStringLiteral(", ") + existing->ip
            + QStringLiteral(" => ") + device.ip);
        return;
    }
    // A known address is replaced in place and does not lengthen the list, so room is needed only
    // for a new one.
    if (!isKnownIp(device.ip) && state().devices.size() >= m_options.maxDevices) {
        makeRoom();
    }
    putDevice(device, std::nullopt);
    waitForFavoriteUpdate(device);
    addLog((existing ? QStringLiteral("[TCP] Updated ") : QStringLiteral("[TCP] Discovered ")) + device.alias
        + QStringLiteral(", ") + device.ip);
}

void NearbyDevicesNotifier::makeRoom()
{
    const FavoriteDevicesNotifier& favorites = m_container.read(favoriteDevicesProvider);
    std::optional<Device> oldest;
    std::optional<DiscoveryTime> oldestSeen;
    for (const Device& listed : state().devices) {
        if (favorites.findByFingerprint(listed.fingerprint)) {
            continue;
        }
        const std::optional<DiscoveryTime> seen = lastSeenAt(listed.ip);
        // A device with no recorded sighting counts as older than any time, and once chosen it
        // stays chosen. With sightings at 30, none and 10, the choice goes from the first to the
        // second and stays there.
        if (!oldest || (oldestSeen && (!seen || *seen < *oldestSeen))) {
            oldest = listed;
            oldestSeen = seen;
        }
    }
    // Every listed device is paired, so none is removed.
    if (!oldest) {
        return;
    }
    removeDeviceByIp(oldest->ip);
    addLog(QStringLiteral("[TCP] Removed ") + oldest->alias + QStringLiteral(", ") + oldest->ip
        + QStringLiteral(": the nearby list is full"));
}

bool NearbyDevicesNotifier::removeDeviceByIp(
    const QString& ip, const std::optional<QString>& expectedFingerprint)
{
    // This is a copy, so its fingerprint can still be used after the entry has left the list.
    const std::optional<Device> device = deviceAt(ip);
    if (!device) {
        return false;
    }
    // Without an expected fingerprint the removal is unconditional, which is how makeRoom calls
    // it.
    if (expectedFingerprint && !sameFingerprint(device->fingerprint, *expectedFingerprint)) {
        addLog(QStringLiteral("[UDP] Ignored exit announcement from ") + ip
            + QStringLiteral(" with mismatched fingerprint"));
        return false;
    }
    m_lastSeenAt.remove(ip);
    dropAddresses({ ip });
    clearDueMark(device->fingerprint);
    m_presence.remove(device->fingerprint);
    return true;
}

void NearbyDevicesNotifier::markPresence(const QString& fingerprint, PresenceSource source)
{
    if (fingerprint.isEmpty()) {
        return;
    }
    const DiscoveryTime current = now();
    // Runs before the bound is tested, so that outdated records do not take the place of a new
    // fingerprint.
    maybePrunePresence(current);
    const QString key = fingerprint.toLower();
    // Announcements cost the sender nothing: past the bound, a fingerprint nobody has
    // answered for yet gets no record until the prune makes room.
    if (m_presence.size() >= kMaxPresenceRecords && !m_presence.contains(key)) {
        return;
    }
    // Any source other than mdns is stamped as UDP.
    PresenceRecord& record = presenceRecord(key);
    (source == PresenceSource::mdns ? record.lastMdns : record.lastUdp) = current;
}

void NearbyDevicesNotifier::prunePresenceRecords(DiscoveryTime current)
{
    QSet<QString> listed;
    for (const Device& device : state().devices) {
        listed.insert(device.fingerprint);
    }
    for (auto it = m_presence.begin(); it != m_presence.end();) {
        // A record stays while its device is listed or its latest announcement is recent, an age
        // of exactly kRecentAnnouncementUs included. A record with no announcement goes as soon as
        // its device is no longer listed.
        const std::optional<DiscoveryTime> announced = latestAnnouncement(*it);
        const bool drop
            = !listed.contains(it.key()) && (!announced || current - *announced > kRecentAnnouncementUs);
        it = drop ? m_presence.erase(it) : std::next(it);
    }
}

void NearbyDevicesNotifier::maybePrunePresence(DiscoveryTime current)
{
    // The first call always prunes, as there is no earlier time to keep a distance from.
    if (m_lastPresencePrune && current - *m_lastPresencePrune < kPresencePruneSpacingUs) {
        return;
    }
    m_lastPresencePrune = current;
    prunePresenceRecords(current);
}

void NearbyDevicesNotifier::setScanning(bool scanning)
{
    setState(state().with(&NearbyDevicesState::scanningNow, scanning));
}

void NearbyDevicesNotifier::clearNearbyDevices()
{
    // The hello times can stay: probeHello uses one only together with a listed device, so a
    // cleared device is probed again at once.
    m_lastSeenAt.clear();
    m_presence.clear();
    m_heartbeat.clearDueMarks();
    setState(state().with(&NearbyDevicesState::devices, InsertionOrderedMap<Device> {}));
}

void NearbyDevicesNotifier::disposeNearbyDevices()
{
    m_heartbeat.stop();
    m_scans.cancelSubnetScans();
}

// --- probes ---

std::optional<Device> NearbyDevicesNotifier::reuseKnownDevice(
    const std::optional<Device>& device, const std::optional<QString>& expectedFingerprint)
{
    // A caller that expects no fingerprint accepts whichever device is listed. On a mismatch the
    // caller gets none, but the list stays as it is.
    if (!device || !expectedFingerprint || sameFingerprint(device->fingerprint, *expectedFingerprint)) {
        return device;
    }
    addLog(QStringLiteral("[TCP] Ignored cached device fingerprint mismatch from ") + device->ip
        + QStringLiteral(": expected ") + *expectedFingerprint + QStringLiteral(", got ")
        + device->fingerprint);
    return std::nullopt;
}

void NearbyDevicesNotifier::holdHello(
    const std::shared_ptr<HelloInFlight>& flight, const ProbeCancelToken& cancel)
{
    // A caller without a token cannot give up, so its hold is never released and the request runs
    // to its end. With two callers, one cancel takes the count from 2 to 1 and the request goes
    // on; a second takes it to 0 and aborts it.
    ++flight->holding;
    if (!cancel) {
        return;
    }
    // The callback is stored in the caller's token, which may outlive the request, so it must not
    // keep the flight alive.
    cancel->setAbort([weak = std::weak_ptr<HelloInFlight>(flight)] {
        if (const std::shared_ptr<HelloInFlight> held = weak.lock(); held && --held->holding == 0) {
            held->request->cancel();
        }
    });
}

QCoro::Task<std::optional<Device>> NearbyDevicesNotifier::probeHello(
    QString ip, int port, std::optional<QString> expectedFingerprint, ProbeCancelToken cancel)
{
    if (!discoverable() || (cancel && cancel->isCancelled())) {
        co_return std::nullopt;
    }
    const LifetimeGuard alive = m_lifetime.guard();
    const QString key = endpointText(ip, port);
    const auto givenUp = [&cancel] { return cancel && cancel->isCancelled(); };
    if (const auto found = m_inFlightHellos.constFind(key); found != m_inFlightHellos.cend()) {
        const std::shared_ptr<HelloInFlight> flight = *found;
        holdHello(flight, cancel);
        const CompletionSignal inFlight = flight->done;
        // A failure of the shared request is not passed on; the caller goes on to what the list
        // holds.
        try {
            co_await inFlight;
        } catch (...) {
        }
        if (cancel) {
            cancel->setAbort({});
        }
        if (!alive || givenUp()) {
            co_return std::nullopt;
        }
        // The request carried the first caller's expected fingerprint, so this caller's own is
        // compared here.
        co_return reuseKnownDevice(deviceAt(ip), expectedFingerprint);
    }
    const std::optional<Device> listed = deviceAt(ip);
    const auto lastHello = m_lastHelloAt.constFind(key);
    // The port has to match too: a device listed at this address under another port says nothing
    // about this endpoint.
    if (listed && listed->port == port && lastHello != m_lastHelloAt.cend()
        && now() - *lastHello < kHelloReuseUs) {
        co_return reuseKnownDevice(listed, expectedFingerprint);
    }
    // Tested after joining and reuse, so at the bound of 64 those callers are still served and
    // only a new request is refused.
    if (m_inFlightHellos.size() >= kMaxHellosInFlight) {
        co_return std::nullopt;
    }
    auto result = std::make_shared<std::optional<Device>>();
    const auto flight = std::make_shared<HelloInFlight>();
    holdHello(flight, cancel);
    // The lambda captures nothing and takes everything as parameters: a coroutine copies its
    // parameters into its frame, while captures would be destroyed with the temporary lambda
    // during the first wait.
    flight->done = CompletionSignal::forTask(
        [](NearbyDevicesNotifier* self, LifetimeGuard alive, QString ip, int port,
            std::optional<QString> expected, ProbeCancelToken request,
            std::shared_ptr<std::optional<Device>> result) -> QCoro::Task<> {
            kLog.fine(QStringLiteral("Sending /HELLO to ") + ip);
            QCoro::Task<std::optional<Device>> hello = self->m_probes->postHello(ip, port, expected, request);
            std::optional<Device> device = co_await std::move(hello);
            // An answer that came in after every caller gave up must not move the device.
            if (!alive || !device || !self->discoverable() || request->isCancelled()) {
                co_return;
            }
            self->recordDevice(*device);
            device->normalize();
            // Awaited here, unlike in recordDevice, so the first caller gets the device only after
            // the write to its paired entry has ended. Nothing of the notifier is used after this
            // wait.
            co_await self->waitForFavoriteUpdate(*device);
            *result = std::move(device);
        }(this, alive, ip, port, expectedFingerprint, flight->request, result));
    pruneHelloTimes(now());
    // Stamped whatever the outcome. A failed hello to an unlisted address does not delay the next
    // try, since reuse also needs a listed device.
    m_lastHelloAt.insert(key, now());
    // A request that has already ended is not entered in the table, because the entry is removed
    // only in this branch.
    if (!flight->done.isCompleted()) {
        m_inFlightHellos.insert(key, flight);
        const CompletionSignal operation = flight->done;
        try {
            co_await operation;
        } catch (...) {
        }
        if (!alive) {
            co_return std::nullopt;
        }
        // Looked up again after the wait, and removed only if the entry is still this flight.
        if (const auto own = m_inFlightHellos.constFind(key);
            own != m_inFlightHellos.cend() && *own == flight) {
            m_inFlightHellos.remove(key);
        }
    }
    if (cancel) {
        cancel->setAbort({});
    }
    if (givenUp()) {
        co_return std::nullopt;
    }
    std::optional<Device> device = *result;
    co_return device;
}

void NearbyDevicesNotifier::pruneHelloTimes(DiscoveryTime current)
{
    // The limit starts at 128. If 100 times survive a prune, the next one comes at 200; if 10
    // survive, at 128 again.
    if (m_lastHelloAt.size() < m_helloTimesPruneAt) {
        return;
    }
    m_lastHelloAt.removeIf([current](const auto& entry) { return current - entry.value() >= kHelloReuseUs; });
    // Times less than 5 s old are all kept: the next prune waits until the table has grown as
    // much again, so that a burst of new addresses costs each hello a constant share of it.
    m_helloTimesPruneAt = std::max(2 * kMaxHellosInFlight, 2 * m_lastHelloAt.size());
}

QCoro::Task<NearbyDevicesNotifier::CheckResult> NearbyDevicesNotifier::checkDevice(
    QString ip, int port, QString expectedFingerprint)
{
    if (!discoverable()) {
        // The address is returned with every outcome so that the caller can match the result to
        // its check. An empty device can also mean that no check was made or that the state
        // changed during it.
        co_return CheckResult { ip, std::nullopt };
    }
    const LifetimeGuard alive = m_lifetime.guard();
    kLog.fine(QStringLiteral("Checking ") + ip);
    std::optional<Device> device = co_await m_probes->probeInfo(ip, port, false, expectedFingerprint);
    if (!alive || !discoverable()) {
        co_return CheckResult { ip, std::nullopt };
    }
    co_return CheckResult { ip, std::move(device) };
}

QCoro::Task<std::optional<Device>> NearbyDevicesNotifier::requestDevice(
    QString ip, int port, std::optional<QString> expectedFingerprint)
{
    if (!discoverable()) {
        co_return std::nullopt;
    }
    const LifetimeGuard alive = m_lifetime.guard();
    kLog.fine(QStringLiteral("Requesting ") + ip);
    std::optional<Device> device = co_await m_probes->probeInfo(ip, port, false, expectedFingerprint);
    if (!alive || !device || !discoverable()) {
        co_return std::nullopt;
    }
    // The device is not added to the list here; only its paired entry, if any, is brought up to
    // date.
    device->normalize();
    co_await waitForFavoriteUpdate(*device);
    co_return device;
}

// --- multicast entry points ---

void NearbyDevicesNotifier::announce(bool force, bool burst)
{
    if (!discoverable()) {
        return;
    }
    // The last two fields are burst and then force, the reverse of this method's parameters. The
    // sending is not awaited.
    m_channels->sendAnnouncement({ false, burst, force });
}

QCoro::Task<> NearbyDevicesNotifier::sendExitAnnouncement()
{
    // The frame holds its own share of the channels, so they last until the sending ends even if
    // the notifier does not. The discoverable flag is not consulted for an exit.
    std::shared_ptr<DiscoveryChannels> channels = m_channels;
    co_await channels->sendAnnouncement({ true, false, false });
}

QCoro::Task<> NearbyDevicesNotifier::announceExitAndDrain()
{
    // Copied before the first wait, because the notifier may be gone when the queue is waited for.
    std::shared_ptr<DiscoveryChannels> channels = m_channels;
    co_await sendExitAnnouncement();
    co_await channels->waitForMulticastQueue();
}

std::shared_ptr<NearbyDevicesNotifier> makeNearbyDevicesNotifier(ProviderContainer& container)
{
    return std::make_shared<NearbyDevicesNotifier>(
        container, container.share(peerProbeClientProvider), container.share(discoveryChannelsProvider));
}

} // namespace wendaro
