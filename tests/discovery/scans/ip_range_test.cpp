/*
 * Checks, mostly by tables, how range texts are parsed or refused, how IPv4 addresses turn into
 * numbers and back, and how probes are shared out among subnets.
 */
#include "discovery/scans/ip_range.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

TEST(IpRange, ParsesValidRangesAndRefusesBadOnes)
{
    struct Case {
        const char* text;
        const char* start; // nullptr: refused
        const char* end;
    };
    const Case cases[] {
        { "192.168.1.20-80", "192.168.1.20", "192.168.1.80" },
        { " 10.0.0.1 - 10.0.1.254 ", "10.0.0.1", "10.0.1.254" },
        { "10.0.0.5-10.0.0.5", "10.0.0.5", "10.0.0.5" },
        { "192.168.1.0-255", "192.168.1.0", "192.168.1.255" },
        { "10.0.0.5-3", nullptr, nullptr }, // start after end
        { "192.168.1.300-310", nullptr, nullptr }, // octet above 255
        { "192.168.1.1-256", nullptr, nullptr },
        { "192.168.-1.1-20", nullptr, nullptr },
        { "192.168.1-20", nullptr, nullptr }, // three octets
        { "192.168.1.1", nullptr, nullptr }, // no end
        { "192.168.1.1-2-3", nullptr, nullptr },
        { "a.b.c.d-10", nullptr, nullptr },
        { "", nullptr, nullptr },
        // Bounded: sixteen million addresses are refused rather than scanned.
        { "10.0.0.1-10.255.255.254", nullptr, nullptr },
        { "10.0.0.0-10.0.15.255", "10.0.0.0", "10.0.15.255" }, // exactly the most
        { "10.0.0.0-10.0.16.0", nullptr, nullptr },
    };
    for (const Case& c : cases) {
        const ParsedIpRange parsed = parseIpRange(QString::fromLatin1(c.text));
        if (!c.start) {
            // A refusal must carry both signs: no range and a text that says why.
            EXPECT_FALSE(parsed.range.has_value()) << c.text;
            EXPECT_FALSE(parsed.error.isEmpty()) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed.range.has_value()) << c.text << ": " << parsed.error.toStdString();
        EXPECT_EQ(intToIpv4(parsed.range->start), QString::fromLatin1(c.start)) << c.text;
        EXPECT_EQ(intToIpv4(parsed.range->end), QString::fromLatin1(c.end)) << c.text;
    }
}

TEST(IpRange, AddressHelpers)
{
    // The first octet is the highest byte, so numeric order is address order.
    EXPECT_EQ(ipv4ToInt(QStringLiteral("1.2.3.4")), 0x01020304u);
    EXPECT_FALSE(ipv4ToInt(QStringLiteral("1.2.3.4.5")).has_value());
    // A sign is refused even though common number parsers take `+4` as 4.
    EXPECT_FALSE(ipv4ToInt(QStringLiteral("1.2.3.+4")).has_value());
    EXPECT_EQ(intToIpv4(0xC0A8010Au), QStringLiteral("192.168.1.10"));

    EXPECT_TRUE(isHostAddress(QStringLiteral("192.168.1.1")));
    EXPECT_FALSE(isHostAddress(QStringLiteral("192.168.1.0")));
    EXPECT_FALSE(isHostAddress(QStringLiteral("192.168.1.255")));
    EXPECT_FALSE(isHostAddress(QStringLiteral("not an address")));

    EXPECT_EQ(groupBySubnet({ QStringLiteral("192.168.1.23"), QStringLiteral("10.0.0.2"),
                  QStringLiteral("192.168.1.9"), QStringLiteral("10.0.1.2") }),
        (QStringList {
            QStringLiteral("192.168.1.23"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.1.2") }));

    // 256 probes shared among the subnets of a desktop, at most 85 and at least 1 each.
    const std::pair<int, int> limits[] { { 1, 85 }, { 2, 85 }, { 3, 85 }, { 4, 64 }, { 5, 51 }, { 300, 1 } };
    // 256 / 2 = 128 is cut to 85, 256 / 5 rounds down to 51, and 256 / 300 gives 0, which is
    // raised to 1.
    for (const auto& [subnets, limit] : limits) {
        EXPECT_EQ(subnetPoolLimit(subnets), limit) << subnets << " subnets";
    }
}

} // namespace
} // namespace wendaro
