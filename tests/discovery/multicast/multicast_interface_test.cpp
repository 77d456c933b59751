/*
 * Checks which interface names count as usable for multicast and how a flat list of addresses
 * shrinks to one entry per interface.
 */
#include "discovery/multicast/multicast_interface.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

TEST(MulticastInterface, SkipsPeerToPeerWifiLinksByTheStartOfTheirName)
{
    // "utun-awdl" holds a refused prefix, but not at its start, so it stays usable. The uppercase
    // rows pin that case is ignored.
    const std::vector<std::pair<const char*, bool>> cases {
        { "awdl0", false },
        { "AWDL1", false },
        { "llw0", false },
        { "LLW1", false },
        { "en0", true },
        { "utun-awdl", true },
        { "eth0", true },
        { "wlan0", true },
    };
    for (const auto& [name, usable] : cases) {
        EXPECT_EQ(isUsableMulticastInterfaceName(QString::fromLatin1(name)), usable) << name;
    }
}

TEST(MulticastInterface, OnePerInterfaceWithItsFirstNonLoopbackAddress)
{
    // For en1 the loopback address comes first and is passed over for 10.8.0.1.
    const QList<InterfaceAddress> listed {
        { "192.168.1.20", "en0", 4 },
        { "10.0.0.2", "en0", 4 },
        { "127.0.0.2", "en1", 5 },
        { "10.8.0.1", "en1", 5 },
        { "169.254.3.4", "awdl0", 9 },
        { "127.0.0.1", "lo9", 1 },
    };
    const QList<MulticastInterface> expected { { "en0", 4, "192.168.1.20" }, { "en1", 5, "10.8.0.1" } };
    EXPECT_EQ(usableMulticastInterfaces(listed), expected);
}

} // namespace
} // namespace wendaro
