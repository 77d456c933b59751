/*
 * Checks which connection a GiveWayChoice picks to give way to a newcomer, with tables of
 * strangers in place of real connections. chosen() counts the strangers by address, offers them to
 * the choice one by one and keeps the index of the last one it accepted. The first table covers
 * handshakes and both reasons for giving way; the second has no handshakes and asks for room only.
 */
#include "hosting/http/give_way_choice.h"

#include <gtest/gtest.h>
#include <QList>
#include <vector>

using namespace wendaro;
using namespace std::chrono_literals;

namespace {

using Doing = StrangerStanding::Doing;
using Clock = std::chrono::steady_clock;

struct Stranger {
    const char* address;
    Doing doing;
    std::chrono::milliseconds age; // how long it has been doing it
};

// The index of the stranger that gives way, -1 for none.
int chosen(const std::vector<Stranger>& strangers, const char* newcomer, GiveWayFor reason)
{
    // Taken once and used for the choice and each start time, so the ages are exact and no test
    // has to wait.
    const Clock::time_point now = Clock::now();
    QHash<QString, int> byAddress;
    for (const Stranger& stranger : strangers) {
        ++byAddress[QString::fromLatin1(stranger.address)];
    }
    // Needs the complete counts before the first stranger is considered. The newcomer itself is
    // not in them.
    GiveWayChoice choice(byAddress, QString::fromLatin1(newcomer), reason, now);
    int index = -1;
    for (int i = 0; i < int(strangers.size()); ++i) {
        // True means that this stranger goes before those seen so far, so a later true replaces an
        // earlier one. The index stays -1 when none is accepted.
        if (choice.consider(
                { QString::fromLatin1(strangers[i].address), strangers[i].doing, now - strangers[i].age })) {
            index = i;
        }
    }
    return index;
}

} // namespace

TEST(GiveWayChoice, AYoungHandshakeGoesOnlyWhenNoOlderStrangerMay)
{
    // A handshake of 900ms still counts as young, one of 1500ms does not. For room a young one can
    // go as the last resort: of 300ms, 900ms and 10ms the second goes. At the address's limit the
    // answer is then -1.
    const struct {
        const char* name;
        std::vector<Stranger> strangers;
        const char* newcomer;
        GiveWayFor reason;
        int chosen;
    } cases[] = {
        // One connection from each of many addresses: every address holds the most.
        { "a young handshake stays, an old request goes",
            { { "a", Doing::Request, 5s }, { "b", Doing::Request, 9s }, { "c", Doing::Handshake, 10ms } },
            "d", GiveWayFor::Room, 1 },
        { "an older handshake goes before a request",
            { { "a", Doing::Request, 9s }, { "b", Doing::Handshake, 2s }, { "c", Doing::Handshake, 10ms } },
            "d", GiveWayFor::Room, 1 },
        { "with only young handshakes, the oldest of them",
            { { "a", Doing::Handshake, 300ms }, { "b", Doing::Handshake, 900ms },
                { "c", Doing::Handshake, 10ms } },
            "d", GiveWayFor::Room, 1 },
        // The address that holds the most gives way, young handshakes of its own included.
        { "the address that holds the most, even its young handshake",
            { { "a", Doing::Request, 9s }, { "b", Doing::Handshake, 10ms }, { "b", Doing::Handshake, 20ms } },
            "c", GiveWayFor::Room, 2 },
        // At an address's limit: only its own strangers, never a young handshake.
        { "at the address's limit, its oldest and not another address's",
            { { "a", Doing::Request, 9s }, { "b", Doing::Request, 3s }, { "b", Doing::Waiting, 1s },
                { "b", Doing::Handshake, 10ms } },
            "b", GiveWayFor::AddressLimit, 2 },
        { "at the address's limit, a young handshake never",
            { { "a", Doing::Request, 9s }, { "b", Doing::Handshake, 10ms },
                { "b", Doing::Handshake, 900ms } },
            "b", GiveWayFor::AddressLimit, -1 },
        { "at the address's limit, a handshake past its first second",
            { { "b", Doing::Request, 9s }, { "b", Doing::Handshake, 1500ms },
                { "b", Doing::Handshake, 10ms } },
            "b", GiveWayFor::AddressLimit, 1 },
    };
    // The trace names the failing row, as all rows share one expectation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chosen(c.strangers, c.newcomer, c.reason), c.chosen);
    }
}

TEST(GiveWayChoice, OtherwiseNothingUnderWayGoesFirstThenTheOneWaitingLongest)
{
    // The address is settled first, then the stranger within it. With three of "a" and two of "b",
    // a newcomer from "b" would turn 3 and 2 into 2 and 3, so "b" gives up its own 6s request
    // although "a" has waiting ones. With three and one the result is 2 and 2, so "a" gives up its
    // 3s request although "b" has waited 9s.
    const struct {
        const char* name;
        std::vector<Stranger> strangers;
        const char* newcomer;
        int chosen;
    } cases[] = {
        { "waiting before a request under way, however old",
            { { "a", Doing::Request, 50s }, { "b", Doing::Waiting, 2s }, { "c", Doing::Waiting, 4s } }, "d",
            2 },
        { "of requests under way, the oldest",
            { { "a", Doing::Request, 5s }, { "b", Doing::Request, 50s }, { "c", Doing::Request, 20s } }, "d",
            1 },
        // No address pushes another below its own share: one that holds nearly as many as the
        // most gives way to its own newcomer.
        { "the newcomer's own address when it holds nearly as many",
            { { "a", Doing::Waiting, 9s }, { "a", Doing::Waiting, 8s }, { "a", Doing::Waiting, 7s },
                { "b", Doing::Request, 5s }, { "b", Doing::Request, 6s } },
            "b", 4 },
        { "the address holding the most when the newcomer's holds far fewer",
            { { "a", Doing::Request, 2s }, { "a", Doing::Request, 3s }, { "a", Doing::Request, 1s },
                { "b", Doing::Waiting, 9s } },
            "b", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chosen(c.strangers, c.newcomer, GiveWayFor::Room), c.chosen);
    }
}
