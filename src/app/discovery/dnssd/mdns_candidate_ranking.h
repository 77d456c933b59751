#pragma once

#include "discovery/network/own_networks.h"

#include <optional>
#include <QString>
#include <QStringList>

namespace wendaro {

// How likely a candidate address of a resolved service is to answer: 1000 for the address at
// which the device is listed already, 900 - j when it shares three octets with local address
// j (the smallest such j), 700 - j for two octets, 300 for a private address, 100 for a
// link-local one, 0 otherwise.
int candidateScore(
    const QString& candidate, const QStringList& localIps, const std::optional<QString>& knownIp);

// The IPv4 candidates of a service, each once: the pieces of its TXT "ip4" (trimmed), then
// its host addresses, ordered by score, highest first; equal scores keep that order.
QStringList rankCandidateAddresses(const std::optional<QString>& txtAddresses,
    const QStringList& hostAddresses, const QStringList& localIps, const std::optional<QString>& knownIp);

// The order in which the ranked candidates are probed: never an address of this computer
// (another computer on a bridge or tunnel of the same kind announces the same address, and a
// probe there reaches this computer's own server), and the addresses in one of this
// computer's own subnets before the others. The known address stays first. Within each
// group the addresses the daemon found for the host on the link where the service was seen
// come first (a tunnel's or a bridge's address may lie in one of this computer's subnets and
// still lead nowhere); otherwise the ranking's order holds.
QStringList probeOrder(const QStringList& ranked, const QList<OwnNetwork>& ownNetworks,
    const std::optional<QString>& knownIp, const QStringList& linkAddresses = {});

} // namespace wendaro
