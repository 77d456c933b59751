#pragma once

#include <optional>
#include <QString>
#include <QStringList>

namespace wendaro {

// The most addresses one range scan probes; a wider range is refused, not cut short, so the
// user sees that the setting needs narrowing.
inline constexpr quint32 kMaxRangeAddresses = 4096;

// a.b.c.d as a·2^24 + b·2^16 + c·2^8 + d; nothing unless it is four decimal octets 0..255.
std::optional<quint32> ipv4ToInt(const QString& text);
QString intToIpv4(quint32 value);

// Neither the network (.0) nor the broadcast (.255) address of its /24.
bool isHostAddress(const QString& text);

// The first address of each /24, in order of first appearance.
QStringList groupBySubnet(const QStringList& addresses);

// The pool limit of each of several subnet scans running side by side on a desktop.
int subnetPoolLimit(int subnetCount);

struct IpRange {
    quint32 start = 0;
    quint32 end = 0;
    quint32 size() const { return end - start + 1; }
};

// "192.168.1.20-80" (the end's last octet only) or "10.0.0.1-10.0.1.254". A range is
// valid when both ends are addresses, the start is not after the end and it spans at most
// kMaxRangeAddresses; otherwise `error` says why.
struct ParsedIpRange {
    std::optional<IpRange> range;
    QString error;
};
ParsedIpRange parseIpRange(const QString& text);

} // namespace wendaro
