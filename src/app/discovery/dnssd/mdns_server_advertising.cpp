/*
 * Connects the server's start and stop to the DNS-SD service of the same container. Both
 * directions handle advertising first and browsing second, each awaited before the next.
 */
#include "discovery/dnssd/mdns_server_advertising.h"

#include "discovery/dnssd/mdns_service.h"

namespace wendaro {

namespace {

QCoro::Task<void> advertiseAndBrowse(ProviderContainer& container, quint16 port)
{
    MdnsService& mdns = container.read(mdnsServiceProvider);
    co_await mdns.startAdvertising(port);
    co_await mdns.startBrowsing();
}

} // namespace

void MdnsServerAdvertising::startAdvertisingAndBrowsing(quint16 port)
{
    // Not awaited: the service logs its own failures.
    advertiseAndBrowse(m_container, port);
}

QCoro::Task<void> MdnsServerAdvertising::stopAdvertisingAndBrowsing()
{
    // Stopping needs no service that was not there before: without one there is nothing to end.
    if (!m_container.exists(mdnsServiceProvider)) {
        co_return;
    }
    MdnsService& mdns = m_container.read(mdnsServiceProvider);
    co_await mdns.stopAdvertising();
    co_await mdns.stopBrowsing();
}

void attachMdnsServerAdvertising(ProviderContainer& container)
{
    // The server side shares ownership of the adapter, which itself holds only a reference to the
    // container.
    container.read(serverAdvertisingProvider).attach(std::make_shared<MdnsServerAdvertising>(container));
}

} // namespace wendaro
