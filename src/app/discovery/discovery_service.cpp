/*
 * Runs discovery's steps for start-up, sleep, wake and quit on the notifiers and controllers read
 * from a provider container. The flag that keeps the network from being followed twice lives in
 * that container as well, not in a global. The coroutines hold the container by reference across
 * their suspensions, so it must outlive them.
 */
#include "discovery/discovery_service.h"

#include "core/logging/logger.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/network/network_state_notifier.h"
#include "discovery/scans/discovery_controller.h"
#include "hosting/server/server_notifier.h"

#include <exception>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("NearbyDevices"));

// Whether the network state of a container is followed already.
struct NetworkChangeFollower {
    bool following = false;
};

const Provider<NetworkChangeFollower> networkChangeFollowerProvider { "networkChangeFollowerProvider",
    [](ProviderContainer&) { return std::make_shared<NetworkChangeFollower>(); } };

// followNetworkChanges drops the returned task, so an exception has to be logged here or nobody
// would see it. For the awaiting caller this also means that a failed restart, thrown as a
// std::exception, does not end its own sequence.
QCoro::Task<> restartDiscovery(ProviderContainer& container)
{
    try {
        co_await container.read(discoveryControllerProvider).requestDiscoveryRestart();
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Discovery restart failed"), QString::fromStdString(error.what()));
    }
}

void followNetworkChanges(ProviderContainer& container)
{
    NetworkChangeFollower& follower = container.read(networkChangeFollowerProvider);
    if (follower.following) {
        return;
    }
    // Set before watching and not reset here, so later calls return above and one change does not
    // cause two restarts.
    follower.following = true;
    NetworkStateNotifier& network = container.read(networkStateProvider);
    network.watch(&network, [&container](const NetworkState&) { restartDiscovery(container); });
    // The first measurement may have ended before anyone watched; it is a change all the same.
    if (network.state().initialized) {
        restartDiscovery(container);
    }
}

} // namespace

QCoro::Task<> startNetworkServices(
    ProviderContainer& container, std::function<void(std::exception_ptr)> serverFailed)
{
    // Comes before the monitor starts, so that the first change it brings already finds a watcher.
    followNetworkChanges(container);
    co_await container.read(networkStateProvider).dispatch(StartNetworkMonitorAction {});
    try {
        co_await container.read(serverProvider).startServer();
    } catch (...) {
        if (serverFailed) {
            serverFailed(std::current_exception());
        }
    }
    co_await startDiscovery(container);
}

QCoro::Task<> startDiscovery(ProviderContainer& container)
{
    // Repeated for callers that come here directly; after startNetworkServices it returns at the
    // flag.
    followNetworkChanges(container);
    co_await container.read(discoveryControllerProvider).smartScan(true, false);
}

QCoro::Task<> stopDiscoveryForSleep(ProviderContainer& container)
{
    co_await container.read(nearbyDevicesProvider).sendExitAnnouncement();
}

QCoro::Task<> stopDiscoveryForQuit(ProviderContainer& container)
{
    co_await container.read(nearbyDevicesProvider).sendExitAnnouncement();
}

QCoro::Task<> resumeDiscoveryAfterWake(ProviderContainer& container)
{
    // The network state is refreshed first, so that the rebuild and the scan after it work with
    // the network found on waking.
    co_await container.read(networkStateProvider).dispatch(StartNetworkMonitorAction {});
    co_await restartDiscovery(container);
    co_await container.read(discoveryControllerProvider).quickScan(true);
}

} // namespace wendaro
