/*
 * Lists this computer's IPv4 addresses with their prefix lengths and tests whether another address
 * shares such a network.
 */
#include "discovery/network/own_networks.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace wendaro {

QList<OwnNetwork> listOwnNetworks()
{
    QList<OwnNetwork> networks;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                networks.append({ entry.ip().toString(), entry.prefixLength() });
            }
        }
    }
    return networks;
}

bool liesInNetwork(const QString& address, const OwnNetwork& network)
{
    const QHostAddress candidate(address);
    const QHostAddress own(network.address);
    if (candidate.protocol() != QAbstractSocket::IPv4Protocol
        || own.protocol() != QAbstractSocket::IPv4Protocol || network.prefixLength <= 0
        || network.prefixLength >= 32) {
        return false;
    }
    return candidate.isInSubnet(own, network.prefixLength);
}

} // namespace wendaro
