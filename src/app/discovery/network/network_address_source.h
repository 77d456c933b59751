#pragma once

#include "discovery/network/interface_address.h"

#include <optional>
#include <QList>
#include <QString>

namespace wendaro {

// Where the local addresses come from; both queries may throw.
class NetworkAddressSource {
public:
    virtual ~NetworkAddressSource() = default;

    // The IPv4 address of the Wi-Fi connection, none without one.
    virtual std::optional<QString> wifiAddress() = 0;
    // Every IPv4 address of every interface that is up, without loopback and link-local ones.
    virtual QList<InterfaceAddress> interfaceAddresses() = 0;
};

// The addresses of this computer's own interfaces.
class SystemNetworkAddressSource : public NetworkAddressSource {
public:
    std::optional<QString> wifiAddress() override;
    QList<InterfaceAddress> interfaceAddresses() override;
};

// The system's interface listing as SystemNetworkAddressSource reports it.
QList<InterfaceAddress> listInterfaceAddresses();

} // namespace wendaro
