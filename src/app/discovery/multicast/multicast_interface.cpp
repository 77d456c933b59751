/*
 * Reduces a flat list of interface addresses to one entry per interface that can carry IPv4
 * multicast. The list comes from the computer or from the caller, and the filter itself touches no
 * system state.
 */
#include "discovery/multicast/multicast_interface.h"

#include "discovery/network/network_address_source.h"

#include <algorithm>
#include <QHostAddress>

namespace wendaro {

bool isUsableMulticastInterfaceName(const QString& name)
{
    const QString lower = name.toLower();
    return !lower.startsWith(QLatin1String("awdl")) && !lower.startsWith(QLatin1String("llw"));
}

QList<MulticastInterface> usableMulticastInterfaces(const QList<InterfaceAddress>& addresses)
{
    QList<MulticastInterface> interfaces;
    for (const InterfaceAddress& entry : addresses) {
        if (!isUsableMulticastInterfaceName(entry.interfaceName)) {
            continue;
        }
        // Text that is no address parses to a null address of unknown protocol, so this check
        // drops it together with IPv6.
        const QHostAddress address(entry.address);
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback()) {
            continue;
        }
        // An interface with two IPv4 addresses appears twice in the input; the first entry wins
        // and supplies the sending address.
        const bool known = std::any_of(interfaces.cbegin(), interfaces.cend(),
            [&](const MulticastInterface& interface) { return interface.index == entry.interfaceIndex; });
        if (!known) {
            interfaces.append({ entry.interfaceName, entry.interfaceIndex, entry.address });
        }
    }
    return interfaces;
}

QList<MulticastInterface> enumerateMulticastInterfaces()
{
    return usableMulticastInterfaces(listInterfaceAddresses());
}

} // namespace wendaro
