/*
 * Does the IPv4 arithmetic of the scans: it converts between dotted text and a 32-bit number, so
 * that ranges and /24 subnets become plain comparisons and masks. Text is parsed strictly, octet
 * by octet, and bad input gives an empty result or an error text, not an exception. It keeps no
 * state.
 */
#include "discovery/scans/ip_range.h"

#include <algorithm>
#include <QSet>

namespace wendaro {

namespace {

std::optional<quint32> octet(const QString& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    // toUInt accepts a sign and blanks; an octet is digits only.
    if (!ok || text.isEmpty() || text.size() > 3 || value > 255
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); })) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<quint32> ipv4ToInt(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return std::nullopt;
    }
    quint32 value = 0;
    for (const QString& part : parts) {
        const std::optional<quint32> number = octet(part);
        if (!number) {
            return std::nullopt;
        }
        value = (value << 8) | *number;
    }
    return value;
}

QString intToIpv4(quint32 value)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(value >> 24)
        .arg((value >> 16) & 255)
        .arg((value >> 8) & 255)
        .arg(value & 255);
}

bool isHostAddress(const QString& text)
{
    const std::optional<quint32> value = ipv4ToInt(text);
    if (!value) {
        return false;
    }
    const quint32 last = *value & 255;
    return last != 0 && last != 255;
}

QStringList groupBySubnet(const QStringList& addresses)
{
    QStringList result;
    QSet<quint32> seen;
    for (const QString& address : addresses) {
        const std::optional<quint32> value = ipv4ToInt(address);
        if (!value) {
            continue;
        }
        const quint32 subnet = *value & 0xFFFFFF00u;
        if (!seen.contains(subnet)) {
            seen.insert(subnet);
            result.append(address);
        }
    }
    return result;
}

int subnetPoolLimit(int subnetCount)
{
    // Never below 1 nor above 85. The inner max avoids a division by zero, the outer one the 0
    // that more than 256 subnets would give.
    return std::min(85, std::max(1, 256 / std::max(subnetCount, 1)));
}

ParsedIpRange parseIpRange(const QString& text)
{
    const QStringList ends = text.split(QLatin1Char('-'));
    if (ends.size() != 2) {
        return { std::nullopt, QStringLiteral("expected <start>-<end>") };
    }
    const std::optional<quint32> start = ipv4ToInt(ends[0].trimmed());
    if (!start) {
        return { std::nullopt, QStringLiteral("the start is not an IPv4 address") };
    }
    const QString endText = ends[1].trimmed();
    std::optional<quint32> end;
    if (!endText.contains(QLatin1Char('.'))) {
        if (const std::optional<quint32> last = octet(endText)) {
            end = (*start & 0xFFFFFF00u) | *last;
        }
    } else {
        end = ipv4ToInt(endText);
    }
    if (!end) {
        return { std::nullopt, QStringLiteral("the end is not an IPv4 address or octet") };
    }
    if (*end < *start) {
        return { std::nullopt, QStringLiteral("the start is after the end") };
    }
    if (*end - *start >= kMaxRangeAddresses) {
        return { std::nullopt, QStringLiteral("more than %1 addresses").arg(kMaxRangeAddresses) };
    }
    return { IpRange { *start, *end }, {} };
}

} // namespace wendaro
