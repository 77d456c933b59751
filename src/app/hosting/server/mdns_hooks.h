#pragma once

#include "core/providers/provider_container.h"

#include <functional>
#include <QCoro/QCoroTask>
#include <QtGlobal>

namespace wendaro {

// What the server lifecycle asks of the DNS-SD service: advertise this device on the port
// and browse after a start (not awaited; the service logs its own failures), stop both at
// every stop (awaited; a service that is not running is fine). The default is the
// discovery's DNS-SD service.
struct MdnsServerHooks {
    std::function<void(quint16 port)> startAdvertisingAndBrowsing = [](quint16) {};
    std::function<QCoro::Task<void>()> stopAdvertisingAndBrowsing = []() -> QCoro::Task<void> { co_return; };
};

// Made by the DNS-SD service (discovery/dnssd/mdns_server_hooks.cpp).
std::shared_ptr<MdnsServerHooks> makeMdnsServerHooks(ProviderContainer& container);

inline const Provider<MdnsServerHooks> mdnsServerHooksProvider { "mdnsServerHooksProvider",
    makeMdnsServerHooks };

} // namespace wendaro
