/*
 * Builds one instance for a test host by storing its settings and starting its server under a
 * "Host K" name, the same name by which resolvedAt finds another host's service.
 */
#include "discovery/support/netns_instance.h"

#include "discovery/dnssd/mdns_service.h"
#include "discovery/support/netns_peer.h"

namespace wendaro::testing {

NetnsInstance::NetnsInstance(const QString& mode, std::function<DiscoveryTime()> nearbyClock)
    : m_f({ .realDiscovery = true, .localIps = {}, .nearbyClock = std::move(nearbyClock) })
{
    // Any mode other than "defaults", even a misspelt one, gives DNS-SD alone.
    const bool multicast = mode == QLatin1String("defaults");
    runVoidTask(m_f.settings().setMulticastScan(multicast));
    runVoidTask(m_f.settings().setMdnsScan(true));
    const QString name = QStringLiteral("Host ") + QString::number(netnsHostNumber());
    runVoidTask(m_f.settings().setDeviceName(name));
    m_port = m_f.startServer(name);
    if (multicast) {
        runTask(nearby().restartMulticastAfterNetworkChange());
    }
}

bool NetnsInstance::resolvedAt(int host, const QString& ip)
{
    const QMap<QString, ResolvedService>& services
        = m_f.container().read(mdnsServiceProvider).resolvedServices();
    const QString name = QStringLiteral("Host ") + QString::number(host);
    // value() returns a default service for a missing name, so contains() is asked first.
    return services.contains(name) && services.value(name).ip == ip;
}

} // namespace wendaro::testing
