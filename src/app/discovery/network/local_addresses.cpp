/*
 * Turns the raw answers of an address source into one ordered list of private IPv4 addresses. Both
 * queries are guarded separately, so a failure of one leaves the other's result in use; what is
 * not private is dropped, and the rest is merged and sorted by rank. The same list then serves as
 * local and as scan addresses.
 */
#include "discovery/network/local_addresses.h"

#include "core/logging/failure_text.h"
#include "core/logging/logger.h"

#include <algorithm>
#include <exception>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("NetworkInfo"));

// Higher ranks come first: 10 for the preferred address, 1 for an ordinary one, 0 for one ending
// in ".1". The preferred check comes first, so it would lift even a ".1" address to the top.
int rank(const QString& address, const std::optional<QString>& preferred)
{
    if (preferred && address == *preferred) {
        return 10;
    }
    return address.endsWith(QLatin1String(".1")) ? 0 : 1;
}

QStringList sortedByRank(QStringList addresses, const std::optional<QString>& preferred)
{
    // The sort must be stable, since addresses of equal rank keep the order the platform listed
    // them in.
    std::stable_sort(addresses.begin(), addresses.end(), [&](const QString& left, const QString& right) {
        return rank(left, preferred) > rank(right, preferred);
    });
    return addresses;
}

} // namespace

bool isPrivateIpv4(const QString& text)
{
    // Dotted quads only: the platform parser would also take shorthand such as "10.0.0".
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return false;
    }
    int bytes[4];
    for (int index = 0; index < 4; ++index) {
        bool ok = false;
        const QString& part = parts[index];
        bytes[index] = part.toInt(&ok);
        // toInt alone would accept a sign, such as "+10".
        const bool digitsOnly = std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c.isDigit(); });
        if (!ok || !digitsOnly || part.isEmpty() || part.size() > 3 || bytes[index] > 255) {
            return false;
        }
    }
    const int first = bytes[0];
    const int second = bytes[1];
    return first == 10 || (first == 192 && second == 168) || (first == 172 && second >= 16 && second <= 31);
}

QStringList orderLocalIps(const QStringList& addresses, const std::optional<QString>& wifiAddress)
{
    if (!wifiAddress) {
        return sortedByRank(addresses, std::nullopt);
    }
    if (addresses.isEmpty()) {
        return { *wifiAddress };
    }
    QStringList merged { *wifiAddress };
    for (const QString& address : addresses) {
        if (!merged.contains(address)) {
            merged.append(address);
        }
    }
    const bool wifiEndsInOne = wifiAddress->endsWith(QLatin1String(".1"));
    return sortedByRank(merged, wifiEndsInOne ? std::nullopt : wifiAddress);
}

LocalAddresses readLocalAddresses(NetworkAddressSource& source)
{
    std::optional<QString> wifi;
    try {
        wifi = source.wifiAddress();
    } catch (...) {
        kLog.warning(QStringLiteral("Failed to get wifi IP"), failureText(std::current_exception()));
    }
    // A Wi-Fi address outside the private ranges counts as none, so it cannot enter the list by
    // the merge.
    if (wifi && !isPrivateIpv4(*wifi)) {
        wifi.reset();
    }

    QList<InterfaceAddress> interfaces;
    try {
        interfaces = source.interfaceAddresses();
    } catch (...) {
        kLog.log(LogLevel::Info, QStringLiteral("Failed to get network interfaces"),
            failureText(std::current_exception()));
    }
    QStringList privateAddresses;
    for (const InterfaceAddress& entry : interfaces) {
        if (isPrivateIpv4(entry.address)) {
            privateAddresses.append(entry.address);
        }
    }

    const QStringList ordered = orderLocalIps(privateAddresses, wifi);
    return { ordered, ordered };
}

} // namespace wendaro
