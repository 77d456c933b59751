#pragma once

#include "core/async/completion_signal.h"
#include "core/records/device.h"
#include "core/records/favorite_device.h"
#include "discovery/heartbeat/presence_record.h"
#include "discovery/pool/task_pool.h"

#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace wendaro {

class NearbyDevicesNotifier;

// The scans of the nearby-devices list: the refresh of known devices, the probe of paired
// devices, and the subnet and range scans. Every probe runs through a TaskPool and every
// device that answers is recorded in the list as it answers.
class NearbyScans {
public:
    explicit NearbyScans(NearbyDevicesNotifier& nearby);

    QCoro::Task<> refreshKnownDevices(bool force);
    QCoro::Task<> probeFavorites(QList<FavoriteDevice> favorites);
    QCoro::Task<> scanSubnet(QStringList pairedIps, QString localIp, int port, std::optional<int> limit);
    // False when nothing was scanned (an invalid range, or no candidate in it).
    QCoro::Task<bool> scanIpRange(QStringList pairedIps, int port, QString range);
    // Ends the running subnet scans; what they still find is dropped.
    void cancelSubnetScans();

    bool isRefreshRunning() const { return m_refreshInFlight && !m_refreshInFlight->isCompleted(); }
    std::shared_ptr<TaskPool<std::optional<Device>>> subnetPool(const QString& localIp) const
    {
        return m_subnetPools.value(localIp);
    }

private:
    QCoro::Task<> runRefresh();
    // Records each device that answers.
    QCoro::Task<> recordAnswers(std::shared_ptr<TaskPool<std::optional<Device>>> pool);
    TaskFactory<std::optional<Device>> requestTask(
        QString ip, int port, std::optional<QString> expected, bool skipWhenListed);

    NearbyDevicesNotifier& m_nearby;
    QHash<QString, std::shared_ptr<TaskPool<std::optional<Device>>>> m_subnetPools;
    std::optional<CompletionSignal> m_refreshInFlight;
    std::optional<DiscoveryTime> m_lastRefreshEnd;
};

} // namespace wendaro
