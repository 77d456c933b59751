#include "discovery/scans/nearby_scans.h"

#include "core/logging/logger.h"
#include "core/logging/network_log_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/scans/ip_range.h"

#include <QSet>

namespace wendaro {

namespace {

// Measured from the end of one refresh to the request for the next; a forced refresh ignores it.
constexpr DiscoveryTime kRefreshSpacingUs = 20 * kSecondUs;

} // namespace

NearbyScans::NearbyScans(NearbyDevicesNotifier& nearby)
    : m_nearby(nearby)
{
}

// Reaches only the /24 scans, as the pools of other rounds are not kept here. The streams end, and
// each waiting scanSubnet() then takes its address out of `runningIps` itself.
void NearbyScans::cancelSubnetScans()
{
    for (const auto& pool : std::as_const(m_subnetPools)) {
        pool->cancel();
    }
    m_subnetPools.clear();
}

QCoro::Task<> NearbyScans::refreshKnownDevices(bool force)
{
    const LifetimeGuard alive = m_nearby.lifetimeGuard();
    // Repeats only after waiting for a heartbeat round; every other path through the body returns.
    // The conditions are tested again because that wait may have outlasted the notifier or its
    // discoverable state.
    while (alive && m_nearby.discoverable()) {
        // A caller arriving during a refresh waits for that one and starts none of its own, even
        // with `force`.
        if (m_refreshInFlight && !m_refreshInFlight->isCompleted()) {
            const CompletionSignal running = *m_refreshInFlight;
            co_await running;
            co_return;
        }
        if (const std::optional<CompletionSignal> round = m_nearby.heartbeat().roundInFlight()) {
            // A failed heartbeat round does not concern this refresh; it only had to be over, so
            // that the two do not check the same devices at once.
            try {
                co_await *round;
            } catch (...) {
            }
            continue;
        }
        if (!force && m_lastRefreshEnd && m_nearby.now() - *m_lastRefreshEnd < kRefreshSpacingUs) {
            co_return;
        }
        const CompletionSignal run = CompletionSignal::forTask(runRefresh());
        m_refreshInFlight = run;
        std::exception_ptr failure;
        try {
            co_await run;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive) {
            co_return;
        }
        // Set after a failed refresh too, so failures are spaced like successes.
        m_lastRefreshEnd = m_nearby.now();
        // Another caller may have stored a newer run once this one completed; that entry must
        // stay.
        if (m_refreshInFlight && m_refreshInFlight->isSameAs(run)) {
            m_refreshInFlight.reset();
        }
        if (failure) {
            // Rethrown only after the bookkeeping, so an error leaves no stale entry behind.
            std::rethrow_exception(failure);
        }
        co_return;
    }
}

QCoro::Task<> NearbyScans::runRefresh()
{
    NearbyDevicesNotifier& nearby = m_nearby;
    if (!nearby.discoverable()) {
        co_return;
    }
    // Stale entries go first, so no request is spent on them.
    nearby.heartbeat().pruneStaleDevices(nearby.now());
    if (nearby.state().devices.isEmpty()) {
        co_return;
    }
    using CheckResult = NearbyDevicesNotifier::CheckResult;
    std::vector<TaskFactory<CheckResult>> checks;
    for (const Device& device : nearby.orderedDevices()) {
        // The device is captured by value, as the list changes while the checks run. A check that
        // throws gives the pool no result, so its device is neither recorded nor removed.
        checks.push_back([notifier = &nearby, device]() {
            return notifier->checkDevice(device.ip, device.port, device.fingerprint);
        });
    }
    // Named first: GCC 12 may destroy a temporary of a co_await expression twice.
    std::shared_ptr<TaskPool<CheckResult>> pool = runTaskPool(nearby.scanPoolLimit(), std::move(checks));
    co_await nearby.consumeWhileDiscoverable(
        std::move(pool), [notifier = &nearby](const CheckResult& result) {
            if (result.second) {
                notifier->recordDevice(*result.second);
            } else {
                // One missed answer is enough here: the refresh runs after a change of network.
                notifier->removeDeviceByIp(result.first);
            }
        });
}

// Makes a probe that sends nothing until the pool calls it. With `skipWhenListed` the list is
// looked up at that moment, so an address that became known while the probe was queued costs no
// request.
TaskFactory<std::optional<Device>> NearbyScans::requestTask(
    QString ip, int port, std::optional<QString> expected, bool skipWhenListed)
{
    // The lambda is itself a coroutine and reads its captures from the function object, so that
    // object must outlive the call; the pool's worker holds it until the task ends.
    return [notifier = &m_nearby, alive = m_nearby.lifetimeGuard(), ip, port, expected,
               skipWhenListed]() -> QCoro::Task<std::optional<Device>> {
        if (!alive || (skipWhenListed && notifier->isKnownIp(ip))) {
            co_return std::nullopt;
        }
        std::optional<Device> device = co_await notifier->requestDevice(ip, port, expected);
        co_return device;
    };
}

// Empty answers are the normal case in a sweep and are passed over.
QCoro::Task<> NearbyScans::recordAnswers(std::shared_ptr<TaskPool<std::optional<Device>>> pool)
{
    co_await m_nearby.consumeWhileDiscoverable(
        std::move(pool), [notifier = &m_nearby](const std::optional<Device>& answer) {
            if (answer) {
                notifier->recordDevice(*answer);
            }
        });
}

QCoro::Task<> NearbyScans::probeFavorites(QList<FavoriteDevice> favorites)
{
    if (!m_nearby.discoverable()) {
        co_return;
    }
    std::vector<TaskFactory<std::optional<Device>>> probes;
    QSet<QString> probedIps;
    for (const FavoriteDevice& favorite : std::as_const(favorites)) {
        // One fingerprint per address: the first paired device listed there.
        if (m_nearby.isKnownIp(favorite.ip) || probedIps.contains(favorite.ip)) {
            continue;
        }
        probedIps.insert(favorite.ip);
        probes.push_back(requestTask(favorite.ip, favorite.port, favorite.fingerprint, false));
    }
    if (probes.empty()) {
        co_return;
    }
    std::shared_ptr<TaskPool<std::optional<Device>>> pool
        = runTaskPool(m_nearby.scanPoolLimit(), std::move(probes));
    co_await recordAnswers(std::move(pool));
}

// Sweeps the /24 around `localIp`, with at most one sweep per local address at a time. A text that
// is no IPv4 address ends it before any state changes.
QCoro::Task<> NearbyScans::scanSubnet(
    QStringList pairedIps, QString localIp, int port, std::optional<int> limit)
{
    NearbyDevicesNotifier& nearby = m_nearby;
    if (!nearby.discoverable() || nearby.state().runningIps.contains(localIp)) {
        co_return;
    }
    const std::optional<quint32> local = ipv4ToInt(localIp);
    if (!local) {
        co_return;
    }
    // The address is marked before the first wait, so a second call for it returns at the check
    // above.
    NearbyDevicesState running = nearby.state();
    running.runningIps.insert(localIp);
    nearby.setState(std::move(running));

    const QSet<QString> paired(pairedIps.cbegin(), pairedIps.cend());
    const quint32 base = *local & 0xFFFFFF00u;
    QStringList candidates;
    for (quint32 host = 1; host <= 254; ++host) {
        const QString ip = intToIpv4(base + host);
        if (ip != localIp && !paired.contains(ip) && !nearby.isKnownIp(ip)) {
            candidates.append(ip);
        }
    }
    // A pool needs a task to end; the probe of the own address finds nothing.
    if (candidates.isEmpty()) {
        candidates.append(localIp);
    }
    // The map may still hold the pool of a finished sweep; cancelling that again changes nothing
    // in its closed stream.
    if (const std::shared_ptr<TaskPool<std::optional<Device>>> earlier = m_subnetPools.value(localIp)) {
        earlier->cancel();
    }
    std::vector<TaskFactory<std::optional<Device>>> probes;
    for (const QString& ip : std::as_const(candidates)) {
        probes.push_back(requestTask(ip, port, std::nullopt, true));
    }
    std::shared_ptr<TaskPool<std::optional<Device>>> pool
        = runTaskPool(limit.value_or(nearby.scanPoolLimit()), std::move(probes));
    m_subnetPools.insert(localIp, pool);
    const LifetimeGuard alive = nearby.lifetimeGuard();
    co_await recordAnswers(pool);
    if (!alive) {
        co_return;
    }
    // Read afresh, since the answers recorded meanwhile have changed the state; writing back the
    // earlier copy would lose them.
    NearbyDevicesState done = nearby.state();
    done.runningIps.remove(localIp);
    nearby.setState(std::move(done));
}

// Returns true only if probes were run. On false the smart scan may fall back to the local
// subnets.
QCoro::Task<bool> NearbyScans::scanIpRange(QStringList pairedIps, int port, QString range)
{
    if (!m_nearby.discoverable()) {
        co_return false;
    }
    const ParsedIpRange parsed = parseIpRange(range);
    if (!parsed.range) {
        m_nearby.addLog(
            QStringLiteral("[Scan] Refused IP range \"") + range + QStringLiteral("\": ") + parsed.error);
        co_return false;
    }
    const QSet<QString> paired(pairedIps.cbegin(), pairedIps.cend());
    std::vector<TaskFactory<std::optional<Device>>> probes;
    for (quint64 value = parsed.range->start; value <= parsed.range->end; ++value) {
        const QString ip = intToIpv4(quint32(value));
        if (isHostAddress(ip) && !paired.contains(ip) && !m_nearby.isKnownIp(ip)) {
            probes.push_back(requestTask(ip, port, std::nullopt, false));
        }
    }
    if (probes.empty()) {
        co_return false;
    }
    std::shared_ptr<TaskPool<std::optional<Device>>> pool
        = runTaskPool(m_nearby.scanPoolLimit(), std::move(probes));
    co_await recordAnswers(std::move(pool));
    co_return true;
}

} // namespace wendaro
