// The scans of the nearby-devices list: the refresh of known devices, the probe of paired
// devices, and the subnet and range scans. Every probe runs through a TaskPool and every
// device that answers is recorded as it answers.

#include "core/logging/logger.h"
#include "core/logging/network_log_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/scans/ip_range.h"

#include <QSet>

namespace wendaro {

namespace {

constexpr DiscoveryTime kRefreshSpacingUs = 20 * kSecondUs;

} // namespace

QCoro::Task<> NearbyDevicesNotifier::refreshKnownDevices(bool force)
{
    const std::shared_ptr<bool> alive = m_alive;
    while (*alive && discoverable()) {
        if (std::shared_ptr<SharedOperation> running = m_refreshInFlight; running && !running->isDone()) {
            co_await running->wait();
            co_return;
        }
        if (std::shared_ptr<SharedOperation> round = m_heartbeatInFlight; round && !round->isDone()) {
            try {
                co_await round->wait();
            } catch (...) {
            }
            continue;
        }
        if (!force && m_lastRefreshEnd && now() - *m_lastRefreshEnd < kRefreshSpacingUs) {
            co_return;
        }
        std::shared_ptr<SharedOperation> run = SharedOperation::start(runRefresh());
        m_refreshInFlight = run;
        std::exception_ptr failure;
        try {
            co_await run->wait();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!*alive) {
            co_return;
        }
        m_lastRefreshEnd = now();
        if (m_refreshInFlight == run) {
            m_refreshInFlight.reset();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return;
    }
}

QCoro::Task<> NearbyDevicesNotifier::runRefresh()
{
    if (!discoverable()) {
        co_return;
    }
    pruneStaleDevices(now());
    if (state().devices.isEmpty()) {
        co_return;
    }
    std::vector<TaskFactory<CheckResult>> checks;
    for (const Device& device : orderedDevices()) {
        checks.push_back(
            [this, device]() { return checkDevice(device.ip, device.port, device.fingerprint); });
    }
    // Named first: GCC 12 may destroy a temporary of a co_await expression twice.
    std::shared_ptr<TaskPool<CheckResult>> pool = runTaskPool(scanPoolLimit(), std::move(checks));
    co_await consumeWhileDiscoverable(std::move(pool), [this](const CheckResult& result) {
        if (result.second) {
            recordDevice(*result.second);
        } else {
            // One missed answer is enough here: the refresh runs after a change of network.
            removeDeviceByIp(result.first);
        }
    });
}

TaskFactory<std::optional<Device>> NearbyDevicesNotifier::requestTask(
    QString ip, int port, std::optional<QString> expected, bool skipWhenListed)
{
    return
        [this, alive = m_alive, ip, port, expected, skipWhenListed]() -> QCoro::Task<std::optional<Device>> {
            if (!*alive || (skipWhenListed && isKnownIp(ip))) {
                co_return std::nullopt;
            }
            std::optional<Device> device = co_await requestDevice(ip, port, expected);
            co_return device;
        };
}

QCoro::Task<> NearbyDevicesNotifier::recordAnswers(std::shared_ptr<TaskPool<std::optional<Device>>> pool)
{
    co_await consumeWhileDiscoverable(std::move(pool), [this](const std::optional<Device>& answer) {
        if (answer) {
            recordDevice(*answer);
        }
    });
}

QCoro::Task<> NearbyDevicesNotifier::probeFavorites(QList<FavoriteDevice> favorites)
{
    if (!discoverable()) {
        co_return;
    }
    std::vector<TaskFactory<std::optional<Device>>> probes;
    QSet<QString> probedIps;
    for (const FavoriteDevice& favorite : std::as_const(favorites)) {
        // One fingerprint per address: the first paired device listed there.
        if (isKnownIp(favorite.ip) || probedIps.contains(favorite.ip)) {
            continue;
        }
        probedIps.insert(favorite.ip);
        probes.push_back(requestTask(favorite.ip, favorite.port, favorite.fingerprint, false));
    }
    if (probes.empty()) {
        co_return;
    }
    std::shared_ptr<TaskPool<std::optional<Device>>> pool = runTaskPool(scanPoolLimit(), std::move(probes));
    co_await recordAnswers(std::move(pool));
}

QCoro::Task<> NearbyDevicesNotifier::scanSubnet(
    QStringList pairedIps, QString localIp, int port, std::optional<int> limit)
{
    if (!discoverable() || state().runningIps.contains(localIp)) {
        co_return;
    }
    const std::optional<quint32> local = ipv4ToInt(localIp);
    if (!local) {
        co_return;
    }
    NearbyDevicesState running = state();
    running.runningIps.insert(localIp);
    setState(std::move(running));

    const QSet<QString> paired(pairedIps.cbegin(), pairedIps.cend());
    const quint32 base = *local & 0xFFFFFF00u;
    QStringList candidates;
    for (quint32 host = 1; host <= 254; ++host) {
        const QString ip = intToIpv4(base + host);
        if (ip != localIp && !paired.contains(ip) && !isKnownIp(ip)) {
            candidates.append(ip);
        }
    }
    // A pool needs a task to end; the probe of the own address finds nothing.
    if (candidates.isEmpty()) {
        candidates.append(localIp);
    }
    if (const std::shared_ptr<TaskPool<std::optional<Device>>> earlier = m_subnetPools.value(localIp)) {
        earlier->cancel();
    }
    std::vector<TaskFactory<std::optional<Device>>> probes;
    for (const QString& ip : std::as_const(candidates)) {
        probes.push_back(requestTask(ip, port, std::nullopt, true));
    }
    std::shared_ptr<TaskPool<std::optional<Device>>> pool
        = runTaskPool(limit.value_or(scanPoolLimit()), std::move(probes));
    m_subnetPools.insert(localIp, pool);
    const std::shared_ptr<bool> alive = m_alive;
    co_await recordAnswers(pool);
    if (!*alive) {
        co_return;
    }
    NearbyDevicesState done = state();
    done.runningIps.remove(localIp);
    setState(std::move(done));
}

QCoro::Task<bool> NearbyDevicesNotifier::scanIpRange(QStringList pairedIps, int port, QString range)
{
    if (!discoverable()) {
        co_return false;
    }
    const ParsedIpRange parsed = parseIpRange(range);
    if (!parsed.range) {
        addLog(QStringLiteral("[Scan] Refused IP range \"") + range + QStringLiteral("\": ") + parsed.error);
        co_return false;
    }
    const QSet<QString> paired(pairedIps.cbegin(), pairedIps.cend());
    std::vector<TaskFactory<std::optional<Device>>> probes;
    for (quint64 value = parsed.range->start; value <= parsed.range->end; ++value) {
        const QString ip = intToIpv4(quint32(value));
        if (isHostAddress(ip) && !paired.contains(ip) && !isKnownIp(ip)) {
            probes.push_back(requestTask(ip, port, std::nullopt, false));
        }
    }
    if (probes.empty()) {
        co_return false;
    }
    std::shared_ptr<TaskPool<std::optional<Device>>> pool = runTaskPool(scanPoolLimit(), std::move(probes));
    co_await recordAnswers(std::move(pool));
    co_return true;
}

} // namespace wendaro
