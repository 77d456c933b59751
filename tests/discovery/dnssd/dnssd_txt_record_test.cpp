/*
 * Checks the DNS-SD TXT record encoding in both directions: each item is a length byte followed by
 * key=value, and reading gives a map, so the order of items shows only in the bytes.
 */
#include "discovery/dnssd/dnssd_error.h"
#include "discovery/dnssd/dnssd_txt_record.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

TEST(DnsSdTxtRecord, WritesItemsInOrderAndReadsThemBackAsAMap)
{
    const DnsSdTxtItems items { { "v", "L10" }, { "fp", "0f1e2d3c" }, { "ip4", "192.168.1.20,10.0.0.5" },
        { "name", QStringLiteral("Büro = Mac") }, { "empty", "" } };
    const QByteArray bytes = encodeTxtRecord(items);
    // The lengths are 5 for v=L10 and 11 for fp=0f1e2d3c. The literal is split because the "f"
    // would otherwise be read as another hex digit of \x0b.
    EXPECT_TRUE(bytes.startsWith(QByteArray("\x05v=L10\x0b"
                                            "fp=0f1e2d3c")));

    const QMap<QString, QString> expected { { "v", "L10" }, { "fp", "0f1e2d3c" },
        { "ip4", "192.168.1.20,10.0.0.5" }, { "name", QStringLiteral("Büro = Mac") }, { "empty", "" } };
    EXPECT_EQ(decodeTxtRecord(bytes), expected);
}

TEST(DnsSdTxtRecord, RefusesItemsThatDoNotFit)
{
    EXPECT_THROW(encodeTxtRecord({ { "a=b", "c" } }), DnsSdError);
    // Key, "=" and value share one length byte.
    EXPECT_NO_THROW(encodeTxtRecord({ { "ip4", QString(251, QLatin1Char('1')) } }));
    // "ip4=" takes 4 bytes, so 251 characters fill the byte's maximum of 255 and 252 would need
    // 256.
    EXPECT_THROW(encodeTxtRecord({ { "ip4", QString(252, QLatin1Char('1')) } }), DnsSdError);
}

TEST(DnsSdTxtRecord, ReadsAKeyWithoutValueAndSkipsNothingElse)
{
    const QByteArray bytes("\x04"
                           "flag"
                           "\x05"
                           "v=L10",
        11);
    const QMap<QString, QString> expected { { "flag", "" }, { "v", "L10" } };
    EXPECT_EQ(decodeTxtRecord(bytes), expected);
    EXPECT_TRUE(decodeTxtRecord(QByteArray()).isEmpty());
}

} // namespace
} // namespace wendaro
