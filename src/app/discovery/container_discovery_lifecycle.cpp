/*
 * Forwards the lifecycle's steps to the free discovery functions. The container is held by
 * reference and must outlive this object and the tasks it hands out.
 */
#include "discovery/container_discovery_lifecycle.h"

#include "discovery/discovery_service.h"

namespace wendaro {

QCoro::Task<void> ContainerDiscoveryLifecycle::startNetworkServices(
    std::function<void(std::exception_ptr)> serverFailed)
{
    // The qualification is needed: an unqualified name would find this one-parameter member and
    // not compile.
    return wendaro::startNetworkServices(m_container, std::move(serverFailed));
}

QCoro::Task<void> ContainerDiscoveryLifecycle::stopForSleep()
{
    return stopDiscoveryForSleep(m_container);
}

QCoro::Task<void> ContainerDiscoveryLifecycle::stopForQuit()
{
    return stopDiscoveryForQuit(m_container);
}

QCoro::Task<void> ContainerDiscoveryLifecycle::resumeAfterWake()
{
    return resumeDiscoveryAfterWake(m_container);
}

} // namespace wendaro
