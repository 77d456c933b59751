#pragma once

#include "discovery/network/network_address_source.h"

#include <optional>
#include <QStringList>

namespace wendaro {

// True for an IPv4 address in 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16.
bool isPrivateIpv4(const QString& text);

// The Wi-Fi address first (unless it ends in ".1"), then the others in their order, and the
// addresses ending in ".1" last.
QStringList orderLocalIps(
    const QStringList& addresses, const std::optional<QString>& wifiAddress = std::nullopt);

struct LocalAddresses {
    QStringList localIps;
    QStringList scanIps; // the smart scan's address list; computed by the same rules
};

// This device's private IPv4 addresses in preferred order. A failing query is logged and
// counts as no Wi-Fi address or no interface; this never throws.
LocalAddresses readLocalAddresses(NetworkAddressSource& source);

} // namespace wendaro
