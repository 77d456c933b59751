/*
 * Checks how the machine's own local network addresses are picked: the test for a private IPv4
 * address, the ordering rule, and the read that combines them. Range and ordering tests feed
 * tables of cases straight to the functions. The read tests go through a fake source that supplies
 * a Wi-Fi address and an interface list and can make either query throw. A log capture then shows
 * that a throwing query leaves a message while the other query's addresses still come through.
 */
#include "core/logging/logger.h"
#include "discovery/network/local_addresses.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace wendaro {
namespace {

struct FakeAddressSource : NetworkAddressSource {
    std::optional<QString> wifi;
    QStringList addresses;
    bool wifiFails = false;
    bool listingFails = false;

    std::optional<QString> wifiAddress() override
    {
        if (wifiFails) {
            throw std::runtime_error("no wifi service");
        }
        return wifi;
    }
    QList<InterfaceAddress> interfaceAddresses() override
    {
        if (listingFails) {
            throw std::runtime_error("no interfaces");
        }
        QList<InterfaceAddress> list;
        for (const QString& address : addresses) {
            // The size before the append numbers the entry: the first address gets en0 and 2, the
            // second en1 and 3, so no two entries share an interface.
            list.append({ address, QStringLiteral("en%1").arg(list.size()), int(list.size()) + 2 });
        }
        return list;
    }
};

class CapturedLog {
public:
    CapturedLog()
    {
        // The sink keeps a pointer to this object, so the object must not be copied or moved while
        // it is installed.
        setLogSink([this](const QString& text) { lines.append(text); });
    }
    // The destructor body runs before lines is destroyed, so no later message can be appended to a
    // dead list.
    ~CapturedLog() { setLogSink({}); }
    bool has(const QString& fragment) const
    {
        return std::any_of(
            lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(fragment); });
    }
    QStringList lines;
};

TEST(LocalAddresses, PrivateIpv4Ranges)
{
    // Neighbouring rows sit on both sides of a range's edge: 172.16 to 172.31 counts, 172.15 and
    // 172.32 do not. The IPv4-mapped form of a private address is refused as well. The malformed
    // rows demand strict parsing: a missing octet, 256, a trailing space or a plus sign makes the
    // whole text no address.
    const std::vector<std::pair<const char*, bool>> cases {
        { "10.0.0.1", true },
        { "10.255.255.255", true },
        { "172.16.0.1", true },
        { "172.31.255.1", true },
        { "172.15.0.1", false },
        { "172.32.0.1", false },
        { "192.168.1.20", true },
        { "192.169.1.20", false },
        { "127.0.0.1", false },
        { "169.254.10.2", false },
        { "100.64.0.5", false },
        { "192.0.2.1", false },
        { "8.8.8.8", false },
        { "::ffff:10.0.0.1", false },
        { "fe80::1", false },
        { "10.0.0", false },
        { "10.0.0.256", false },
        { "10.0.0.1 ", false },
        { "10.+1.0.1", false },
        { "not an address", false },
        { "", false },
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(isPrivateIpv4(QString::fromLatin1(text)), expected) << text;
    }
}

TEST(LocalAddresses, OrderPutsWifiFirstAndAddressesEndingInOneLast)
{
    struct Case {
        QStringList addresses;
        std::optional<QString> wifi;
        QStringList expected;
    };
    const std::vector<Case> cases {
        { { "192.168.1.23", "192.168.64.1" }, "192.168.1.23", { "192.168.1.23", "192.168.64.1" } },
        { { "10.0.0.1", "172.20.1.5" }, std::nullopt, { "172.20.1.5", "10.0.0.1" } },
        { { "10.1.2.3" }, "192.168.0.1", { "10.1.2.3", "192.168.0.1" } },
        { { "10.0.0.1", "10.1.2.3" }, "192.168.0.1", { "10.1.2.3", "192.168.0.1", "10.0.0.1" } },
        { { "10.0.0.11", "10.0.0.1", "172.16.0.4" }, std::nullopt,
            { "10.0.0.11", "172.16.0.4", "10.0.0.1" } },
        { { "10.0.0.5", "192.168.1.40" }, "192.168.1.40", { "192.168.1.40", "10.0.0.5" } },
        { {}, "192.168.1.1", { "192.168.1.1" } },
        { {}, std::nullopt, {} },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orderLocalIps(c.addresses, c.wifi), c.expected)
            << qPrintable(c.addresses.join(QLatin1Char(','))) << " wifi " << qPrintable(c.wifi.value_or("-"));
    }
}

TEST(LocalAddresses, KeepOnlyPrivateAddressesAndAnIgnoredPublicWifi)
{
    FakeAddressSource source;
    source.wifi = QStringLiteral("100.64.0.5");
    source.addresses = { "169.254.10.2", "192.168.64.1", "203.0.113.9", "10.0.0.8" };
    const LocalAddresses result = readLocalAddresses(source);
    EXPECT_EQ(result.localIps, (QStringList { "10.0.0.8", "192.168.64.1" }));
    EXPECT_EQ(result.scanIps, result.localIps);
}

TEST(LocalAddresses, FailingQueriesAreLoggedAndCountAsNothing)
{
    CapturedLog log;
    FakeAddressSource source;
    source.wifiFails = true;
    source.addresses = { "192.168.1.20" };
    EXPECT_EQ(readLocalAddresses(source).localIps, QStringList { "192.168.1.20" });
    EXPECT_TRUE(log.has(QStringLiteral("[WARNING] [NetworkInfo] Failed to get wifi IP")));

    // The roles are swapped: the same address now comes from Wi-Fi alone, while the listing
    // throws.
    source.wifiFails = false;
    source.wifi = QStringLiteral("192.168.1.20");
    source.listingFails = true;
    EXPECT_EQ(readLocalAddresses(source).localIps, QStringList { "192.168.1.20" });
    EXPECT_TRUE(log.has(QStringLiteral("[INFO] [NetworkInfo] Failed to get network interfaces")));
    EXPECT_TRUE(log.has(QStringLiteral("no interfaces")));
}

} // namespace
} // namespace wendaro
