/*
 * Decides which addresses of a resolved service are worth probing, and in what order.
 * rankCandidateAddresses() collects the IPv4 candidates and sorts them by candidateScore(), which
 * compares octets with the local addresses. probeOrder() then takes that ranking, drops this
 * computer's own addresses and regroups the rest by subnet and link, keeping the ranking inside
 * each group.
 */
#include "discovery/dnssd/mdns_candidate_ranking.h"

#include <algorithm>
#include <array>
#include <QHostAddress>

namespace wendaro {

namespace {

using Octets = std::array<int, 4>;

// Four decimal numbers of 0 to 255 separated by ".", nothing else.
std::optional<Octets> octetsOf(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return std::nullopt;
    }
    Octets octets {};
    for (int i = 0; i < 4; ++i) {
        const QString& part = parts[i];
        // The digits are checked one by one because toInt() alone would also accept a sign or
        // spaces, such as "+1".
        if (part.isEmpty() || part.size() > 3
            || !std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
            return std::nullopt;
        }
        octets[i] = part.toInt();
        if (octets[i] > 255) {
            return std::nullopt;
        }
    }
    return octets;
}

// The position of the first local address that shares the first `count` octets, or -1.
int firstLocalSharing(const Octets& candidate, const QList<std::optional<Octets>>& locals, int count)
{
    for (int j = 0; j < locals.size(); ++j) {
        // A local address that could not be parsed never matches, but it still counts as a
        // position.
        if (locals[j] && std::equal(candidate.begin(), candidate.begin() + count, locals[j]->begin())) {
            return j;
        }
    }
    return -1;
}

} // namespace

int candidateScore(
    const QString& candidate, const QStringList& localIps, const std::optional<QString>& knownIp)
{
    // Compared as text and before parsing, so the known address wins whatever its range.
    if (knownIp && candidate == *knownIp) {
        return 1000;
    }
    const std::optional<Octets> octets = octetsOf(candidate);
    if (!octets) {
        return 0;
    }
    QList<std::optional<Octets>> locals;
    for (const QString& local : localIps) {
        // Unreadable entries stay in the list as empty ones, so that j below remains the index in
        // localIps.
        locals.append(octetsOf(local));
    }
    if (const int j = firstLocalSharing(*octets, locals, 3); j >= 0) {
        return 900 - j;
    }
    if (const int j = firstLocalSharing(*octets, locals, 2); j >= 0) {
        return 700 - j;
    }
    const Octets& o = *octets;
    if (o[0] == 10 || (o[0] == 172 && o[1] >= 16 && o[1] <= 31) || (o[0] == 192 && o[1] == 168)) {
        return 300;
    }
    if (o[0] == 169 && o[1] == 254) {
        return 100;
    }
    return 0;
}

QStringList rankCandidateAddresses(const std::optional<QString>& txtAddresses,
    const QStringList& hostAddresses, const QStringList& localIps, const std::optional<QString>& knownIp)
{
    QStringList texts;
    if (txtAddresses) {
        for (const QString& piece : txtAddresses->split(QLatin1Char(','))) {
            texts.append(piece.trimmed());
        }
    }
    // The TXT pieces come first, so they win over host addresses of equal score in the stable sort
    // below.
    texts.append(hostAddresses);
    QStringList candidates;
    for (const QString& text : texts) {
        // The first occurrence of a text stays. octetsOf() additionally demands the full four-part
        // form, which candidateScore() needs for its comparison.
        if (!candidates.contains(text) && QHostAddress(text).protocol() == QAbstractSocket::IPv4Protocol
            && octetsOf(text)) {
            candidates.append(text);
        }
    }
    QList<std::pair<int, QString>> scored;
    for (const QString& candidate : candidates) {
        scored.append({ candidateScore(candidate, localIps, knownIp), candidate });
    }
    // Must be stable: equal scores keep the order in which the candidates were collected.
    std::stable_sort(
        scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList ranked;
    for (const auto& [score, candidate] : scored) {
        ranked.append(candidate);
    }
    return ranked;
}

QStringList probeOrder(const QStringList& ranked, const QList<OwnNetwork>& ownNetworks,
    const std::optional<QString>& knownIp, const QStringList& linkAddresses)
{
    QStringList first;
    QStringList nearOnLink;
    QStringList near;
    QStringList farOnLink;
    QStringList far;
    for (const QString& candidate : ranked) {
        // Compared as parsed addresses, not as texts. This test comes before the one for the known
        // address, so even that one is dropped when it belongs to this computer.
        const bool own
            = std::any_of(ownNetworks.cbegin(), ownNetworks.cend(), [&](const OwnNetwork& network) {
                  return QHostAddress(network.address) == QHostAddress(candidate);
              });
        if (own) {
            continue;
        }
        const bool onLink = linkAddresses.contains(candidate);
        if (knownIp && candidate == *knownIp) {
            first.append(candidate);
        } else if (std::any_of(ownNetworks.cbegin(), ownNetworks.cend(),
                       [&](const OwnNetwork& network) { return liesInNetwork(candidate, network); })) {
            (onLink ? nearOnLink : near).append(candidate);
        } else {
            (onLink ? farOnLink : far).append(candidate);
        }
    }
    // For the ranking A, B, C with only B and C in an own subnet and only C on the link, the order
    // is C, B, A.
    return first + nearOnLink + near + farOnLink + far;
}

} // namespace wendaro
