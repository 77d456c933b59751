#pragma once

#include <QList>
#include <QString>

namespace wendaro {

// One IPv4 address of this computer with the length of its network prefix.
struct OwnNetwork {
    QString address;
    int prefixLength = 32;

    bool operator==(const OwnNetwork&) const = default;
};

// Every IPv4 address of every interface of this computer, up or not, loopback included:
// whatever answers at one of them is this computer itself.
QList<OwnNetwork> listOwnNetworks();

// True when the address lies in the network (a prefix of 0 or of 32 holds only the
// network's own address, so a host route never counts as a shared subnet).
bool liesInNetwork(const QString& address, const OwnNetwork& network);

} // namespace wendaro
