#pragma once

#include "core/providers/provider_container.h"

#include <memory>
#include <QCoro/QCoroTask>
#include <QtGlobal>

namespace wendaro {

// What the server lifecycle asks of the DNS-SD service: advertise this device on the port
// and browse after a start (not awaited; the service logs its own failures), stop both at
// every stop (awaited; a service that is not running is fine). Discovery implements it.
class ServerAdvertising {
public:
    virtual ~ServerAdvertising() = default;
    virtual void startAdvertisingAndBrowsing(quint16 port) = 0;
    virtual QCoro::Task<void> stopAdvertisingAndBrowsing() = 0;
};

// The container's advertising: the one attached by the application's wiring, else none,
// which announces this device nowhere.
class AttachedServerAdvertising final : public ServerAdvertising {
public:
    void attach(std::shared_ptr<ServerAdvertising> advertising) { m_advertising = std::move(advertising); }

    void startAdvertisingAndBrowsing(quint16 port) override
    {
        if (m_advertising) {
            m_advertising->startAdvertisingAndBrowsing(port);
        }
    }
    QCoro::Task<void> stopAdvertisingAndBrowsing() override;

private:
    std::shared_ptr<ServerAdvertising> m_advertising;
};

inline const Provider<AttachedServerAdvertising> serverAdvertisingProvider { "serverAdvertisingProvider",
    [](ProviderContainer&) { return std::make_shared<AttachedServerAdvertising>(); } };

} // namespace wendaro
