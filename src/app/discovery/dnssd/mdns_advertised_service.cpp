/*
 * Builds what this computer announces about itself: the service name and the TXT items with
 * version, fingerprint and IPv4 addresses.
 */
#include "discovery/dnssd/mdns_advertised_service.h"

#include <QHostAddress>

namespace wendaro {

QString advertisedServiceName(const QString& deviceName)
{
    // Only the test trims: a name with outer spaces is returned with them.
    return deviceName.trimmed().isEmpty() ? QStringLiteral("Wendaro") : deviceName;
}

QString txtAddressList(const QStringList& localIps)
{
    QString list;
    for (const QString& ip : localIps) {
        // IPv6 addresses and unreadable texts are passed over without ending the list.
        if (QHostAddress(ip).protocol() != QAbstractSocket::IPv4Protocol) {
            continue;
        }
        // The length including the comma. Fifteen addresses of 15 characters take 239; a sixteenth
        // would make 255, above 251, and ends the list.
        const qsizetype length = list.isEmpty() ? ip.size() : list.size() + 1 + ip.size();
        if (length > kMaxTxtAddressLength) {
            break;
        }
        if (!list.isEmpty()) {
            list += QLatin1Char(',');
        }
        list += ip;
    }
    return list;
}

DnsSdTxtItems advertisedTxtItems(const QString& fingerprint, const QStringList& localIps)
{
    DnsSdTxtItems items { { QStringLiteral("v"), QStringLiteral("L10") },
        { QStringLiteral("fp"), fingerprint } };
    const QString addresses = txtAddressList(localIps);
    if (!addresses.isEmpty()) {
        items.append({ QStringLiteral("ip4"), addresses });
    }
    return items;
}

} // namespace wendaro
