#pragma once

#include "core/providers/provider_container.h"
#include "hosting/server/server_advertising.h"

namespace wendaro {

// The server's start and stop advertise and browse through this container's DNS-SD
// service. The service is read when used: the server is made before discovery is.
class MdnsServerAdvertising final : public ServerAdvertising {
public:
    explicit MdnsServerAdvertising(ProviderContainer& container)
        : m_container(container)
    {
    }

    void startAdvertisingAndBrowsing(quint16 port) override;
    QCoro::Task<void> stopAdvertisingAndBrowsing() override;

private:
    ProviderContainer& m_container;
};

// Attaches this container's DNS-SD service to its server.
void attachMdnsServerAdvertising(ProviderContainer& container);

} // namespace wendaro
