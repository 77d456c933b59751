/*
 * Picks in one pass: the constructor settles whose strangers may go, and consider() keeps only the
 * lowest rank so far, so the caller has to remember the last stranger that got true. The counts
 * are held by reference and must outlive the choice.
 */
#include "hosting/http/give_way_choice.h"

#include <algorithm>

namespace wendaro {

GiveWayChoice::GiveWayChoice(const QHash<QString, int>& strangersByAddress, const QString& newcomer,
    GiveWayFor reason, std::chrono::steady_clock::time_point now)
    : m_strangersByAddress(strangersByAddress)
    , m_newcomer(newcomer)
    , m_reason(reason)
    , m_now(now)
{
    for (const int count : strangersByAddress) {
        m_most = std::max(m_most, count);
    }
    const int own = strangersByAddress.value(newcomer);
    // With a most of 5, a newcomer's address holding 4 gives way itself, one holding 3 does not;
    // an address holding none has nothing to close.
    m_ownGoes = reason == GiveWayFor::AddressLimit || (own > 0 && own + 1 >= m_most);
}

bool GiveWayChoice::mayGo(const QString& address) const
{
    return m_ownGoes ? address == m_newcomer : m_strangersByAddress.value(address) == m_most;
}

bool GiveWayChoice::consider(const StrangerStanding& stranger)
{
    if (!mayGo(stranger.address)) {
        return false;
    }
    const bool young
        = stranger.doing == StrangerStanding::Doing::Handshake && m_now - stranger.since < kYoungHandshake;
    if (young && m_reason == GiveWayFor::AddressLimit) {
        return false;
    }
    // Compared member by member, false before true; on a tie the stranger weighed first stays.
    const Rank rank { young, stranger.doing == StrangerStanding::Doing::Request, stranger.since };
    if (m_chosen && !(rank < m_chosenRank)) {
        return false;
    }
    m_chosen = true;
    m_chosenRank = rank;
    return true;
}

} // namespace wendaro
