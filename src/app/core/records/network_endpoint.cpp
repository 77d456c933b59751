/*
 * Renders addresses and endpoints as text, leaning on QHostAddress's IPv4 conversion.
 */
#include "core/records/network_endpoint.h"

namespace wendaro {

QString addressText(const QHostAddress& address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    // The flag decides, since 0 is also the valid address 0.0.0.0.
    return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
}

QString endpointText(const QString& address, int port)
{
    return address + QLatin1Char(':') + QString::number(port);
}

} // namespace wendaro
