#pragma once

#include <chrono>
#include <QHash>
#include <QString>

namespace wendaro {

// A connection that has not shown a paired device's certificate, as a newcomer finds it.
struct StrangerStanding {
    enum class Doing {
        Handshake, // its TLS handshake
        Waiting, // nothing: between requests, or before its first
        Request, // a request is under way
    };
    QString address;
    Doing doing = Doing::Handshake;
    // Since when it has been doing it; a request counts from the connection's opening.
    std::chrono::steady_clock::time_point since;
};

// Why a stranger has to give way to a newcomer.
enum class GiveWayFor {
    // The strangers together hold their share, or the connections of all hold the cap.
    Room,
    // The newcomer's own address holds as many strangers as one address may.
    AddressLimit,
};

// A handshake younger than this is not chosen while an older stranger may go: a handshake takes
// a few round trips, and newcomers arriving every few milliseconds would otherwise close each
// handshake before it ends, a paired device's among them.
inline constexpr std::chrono::milliseconds kYoungHandshake { 1'000 };

// Which stranger gives way to a newcomer, weighed one stranger at a time.
//
// For room, the strangers of the address that holds the most may go, or those of the
// newcomer's own address when it holds nearly as many, so that no address pushes another below
// its own share; someone always goes. At an address's limit, only the strangers of that address
// may go, and never a young handshake: a flood of newcomers from one address then takes the
// places of its older connections, and its newcomers give way to each other only after their
// first second; with none older, the newcomer is refused.
//
// Of those that may go: a young handshake last; nothing under way (an older handshake, a
// connection between requests) before a request under way; then the one waiting longest.
class GiveWayChoice {
public:
    GiveWayChoice(const QHash<QString, int>& strangersByAddress, const QString& newcomer, GiveWayFor reason,
        std::chrono::steady_clock::time_point now);

    // Whether this stranger is the one to go of those weighed so far.
    bool consider(const StrangerStanding& stranger);

private:
    struct Rank {
        bool young = false;
        bool underWay = false;
        std::chrono::steady_clock::time_point since;
        auto operator<=>(const Rank&) const = default;
    };

    bool mayGo(const QString& address) const;

    const QHash<QString, int>& m_strangersByAddress;
    QString m_newcomer;
    GiveWayFor m_reason;
    std::chrono::steady_clock::time_point m_now;
    int m_most = 0;
    bool m_ownGoes = false;
    bool m_chosen = false;
    Rank m_chosenRank;
};

} // namespace wendaro
