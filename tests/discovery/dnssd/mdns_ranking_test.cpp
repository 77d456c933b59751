/*
 * Checks the pure functions around mDNS addresses: the score and order of a peer's candidate
 * addresses, and the TXT items and service name this device advertises. No network is used; the
 * local addresses are passed in as a fixed list.
 */
#include "discovery/dnssd/mdns_advertised_service.h"
#include "discovery/dnssd/mdns_candidate_ranking.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

// The order counts: a match with the second address scores one point less than the same match with
// the first.
const QStringList kLocals { QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5") };

TEST(MdnsCandidateRanking, ScoresByKnownAddressSubnetAndKind)
{
    const std::optional<QString> known = QStringLiteral("172.16.4.4");
    const QList<std::pair<QString, int>> cases {
        { QStringLiteral("172.16.4.4"), 1000 },
        { QStringLiteral("192.168.1.30"), 900 },
        { QStringLiteral("10.0.0.7"), 899 },
        { QStringLiteral("192.168.7.1"), 700 },
        { QStringLiteral("10.0.9.9"), 699 },
        { QStringLiteral("172.20.0.1"), 300 },
        { QStringLiteral("10.200.0.1"), 300 },
        { QStringLiteral("169.254.3.4"), 100 },
        { QStringLiteral("203.0.113.9"), 0 },
        { QStringLiteral("192.168.1"), 0 },
    };
    for (const auto& [candidate, score] : cases) {
        EXPECT_EQ(candidateScore(candidate, kLocals, known), score) << qPrintable(candidate);
    }
}

TEST(MdnsCandidateRanking, OrdersTheTxtAndHostAddressesOnceEachBestFirst)
{
    EXPECT_EQ(rankCandidateAddresses(QStringLiteral("10.0.0.7, 192.168.1.30 ,169.254.3.4"),
                  { QStringLiteral("203.0.113.9"), QStringLiteral("10.0.0.7") }, kLocals, std::nullopt),
        (QStringList { QStringLiteral("192.168.1.30"), QStringLiteral("10.0.0.7"),
            QStringLiteral("169.254.3.4"), QStringLiteral("203.0.113.9") }));
    // IPv6 texts, empty pieces and names are dropped; the known address goes first.
    EXPECT_EQ(rankCandidateAddresses(QStringLiteral(",fe80::1,host.local,203.0.113.9,,10.0.0.7"), {}, kLocals,
                  QStringLiteral("203.0.113.9")),
        (QStringList { QStringLiteral("203.0.113.9"), QStringLiteral("10.0.0.7") }));
    EXPECT_TRUE(rankCandidateAddresses(std::nullopt, {}, kLocals, std::nullopt).isEmpty());
}

TEST(MdnsAdvertisedService, TxtCarriesVersionFingerprintAndTheAddressesThatFit)
{
    EXPECT_EQ(advertisedTxtItems(QStringLiteral("ab12"),
                  { QStringLiteral("192.168.1.20"), QStringLiteral("fe80::1"), QStringLiteral("10.0.0.5") }),
        (DnsSdTxtItems { { QStringLiteral("v"), QStringLiteral("L10") },
            { QStringLiteral("fp"), QStringLiteral("ab12") },
            { QStringLiteral("ip4"), QStringLiteral("192.168.1.20,10.0.0.5") } }));
    EXPECT_EQ(advertisedTxtItems(QStringLiteral("ab12"), {}).size(), 2) << "no ip4 key without an address";

    QStringList twenty;
    for (int i = 0; i < 20; ++i) {
        // Starting at 100 keeps the last octet at three digits, so each address is exactly 15
        // characters long.
        twenty.append(QStringLiteral("192.168.100.%1").arg(100 + i));
    }
    const QString list = txtAddressList(twenty);
    // Fifteen characters each with a comma between: fifteen take 239 characters, sixteen 255.
    EXPECT_EQ(list, QStringList(twenty.mid(0, 15)).join(QLatin1Char(',')));
    // Sixteen addresses would make 259 bytes with "ip4=" in front, more than the single length
    // byte of a TXT item can count.
    EXPECT_LE(list.size(), kMaxTxtAddressLength);
}

TEST(MdnsAdvertisedService, BlankDeviceNameIsAdvertisedAsWendaro)
{
    EXPECT_EQ(advertisedServiceName(QStringLiteral("   ")), QStringLiteral("Wendaro"));
    EXPECT_EQ(advertisedServiceName(QString()), QStringLiteral("Wendaro"));
    // Blankness is only tested for: a name with other characters keeps its outer spaces.
    EXPECT_EQ(advertisedServiceName(QStringLiteral(" Office PC ")), QStringLiteral(" Office PC "));
}

} // namespace
} // namespace wendaro
