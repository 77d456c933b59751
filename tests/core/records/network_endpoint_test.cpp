/*
 * Checks how peer addresses and endpoints are turned into text, and which port numbers count as
 * valid.
 */
#include "core/records/network_endpoint.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

TEST(NetworkEndpoint, AddressesReadAsPeersAndLogsNameThem)
{
    const struct {
        const char* given;
        const char* shown;
    } cases[] {
        { "192.168.1.4", "192.168.1.4" },
        { "::ffff:192.168.1.4", "192.168.1.4" }, // a dual-stack socket's view of an IPv4 peer
        { "fe80::1", "fe80::1" },
        { "::1", "::1" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.given);
        // Compared as std::string so that a mismatch prints readable text.
        EXPECT_EQ(addressText(QHostAddress(QString::fromLatin1(item.given))).toStdString(), item.shown);
    }
    EXPECT_EQ(endpointText(QStringLiteral("10.0.0.2"), 41288).toStdString(), "10.0.0.2:41288");
}

TEST(NetworkEndpoint, OnlyPortsFromOneTo65535AreInRange)
{
    for (const qint64 port : { qint64(1), qint64(80), qint64(41288), qint64(65535) }) {
        EXPECT_TRUE(isPortInRange(port)) << port;
    }
    // The ports are qint64, so 65536 arrives as it is; narrowed to 16 bits it would turn into 0.
    for (const qint64 port : { qint64(-1), qint64(0), qint64(65536), qint64(99999) }) {
        EXPECT_FALSE(isPortInRange(port)) << port;
    }
}

} // namespace
} // namespace wendaro
