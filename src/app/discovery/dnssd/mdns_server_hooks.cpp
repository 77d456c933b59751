#include "discovery/dnssd/mdns_server_hooks.h"

#include "discovery/dnssd/mdns_service.h"
#include "hosting/server/mdns_hooks.h"

namespace wendaro {

void installMdnsServerHooks(ProviderContainer& container)
{
    MdnsServerHooks* hooks = &container.read(mdnsServerHooksProvider);
    // The service is read when used: the server is made before discovery is.
    hooks->startAdvertisingAndBrowsing = [&container](quint16 port) {
        const auto start = [](ProviderContainer& c, quint16 p) -> QCoro::Task<void> {
            MdnsService& mdns = c.read(mdnsServiceProvider);
            co_await mdns.startAdvertising(p);
            co_await mdns.startBrowsing();
        };
        // Not awaited: the service logs its own failures.
        start(container, port);
    };
    hooks->stopAdvertisingAndBrowsing = [&container]() -> QCoro::Task<void> {
        if (!container.exists(mdnsServiceProvider)) {
            co_return;
        }
        MdnsService& mdns = container.read(mdnsServiceProvider);
        co_await mdns.stopAdvertising();
        co_await mdns.stopBrowsing();
    };
}

} // namespace wendaro
