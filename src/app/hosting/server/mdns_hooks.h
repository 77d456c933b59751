#pragma once

#include "core/providers/provider_container.h"

#include <functional>
#include <QCoro/QCoroTask>
#include <QtGlobal>

namespace wendaro {

// What the server lifecycle asks of the DNS-SD service: advertise this device on the port
// and browse after a start (not awaited; the service logs its own failures), stop both at
// every stop (awaited; a service that is not running is fine). Until the application's
// start-up assigns discovery's DNS-SD service, both do nothing.
struct MdnsServerHooks {
    std::function<void(quint16 port)> startAdvertisingAndBrowsing = [](quint16) {};
    std::function<QCoro::Task<void>()> stopAdvertisingAndBrowsing = []() -> QCoro::Task<void> { co_return; };
};

inline const Provider<MdnsServerHooks> mdnsServerHooksProvider { "mdnsServerHooksProvider",
    [](ProviderContainer&) { return std::make_shared<MdnsServerHooks>(); } };

} // namespace wendaro
