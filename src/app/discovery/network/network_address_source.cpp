/*
 * Reads this computer's IPv4 addresses from Qt's interface listing, afresh on every call. The full
 * listing and the Wi-Fi query share the same two filters, so an address reported as Wi-Fi passes
 * the same tests as the listed ones.
 */
#include "discovery/network/network_address_source.h"

#include <QNetworkInterface>

namespace wendaro {

namespace {

bool isListedIpv4(const QHostAddress& address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()
        && !address.isLinkLocal();
}

bool isUp(const QNetworkInterface& interface)
{
    return interface.flags().testFlag(QNetworkInterface::IsUp);
}

} // namespace

QList<InterfaceAddress> listInterfaceAddresses()
{
    QList<InterfaceAddress> addresses;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (!isUp(interface)) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (isListedIpv4(entry.ip())) {
                addresses.append({ entry.ip().toString(), interface.name(), interface.index() });
            }
        }
    }
    return addresses;
}

// The first match in platform order wins; a Wi-Fi interface that is up but has no usable address
// is passed over for the next one.
std::optional<QString> SystemNetworkAddressSource::wifiAddress()
{
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (interface.type() != QNetworkInterface::Wifi || !isUp(interface)) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (isListedIpv4(entry.ip())) {
                return entry.ip().toString();
            }
        }
    }
    return std::nullopt;
}

QList<InterfaceAddress> SystemNetworkAddressSource::interfaceAddresses()
{
    return listInterfaceAddresses();
}

} // namespace wendaro
