#include "discovery/container_discovery_lifecycle.h"

#include "discovery/discovery_service.h"

namespace wendaro {

QCoro::Task<void> ContainerDiscoveryLifecycle::startDiscovery()
{
    return wendaro::startDiscovery(m_container);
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
