/*
 * Checks which addresses the scans probe, in what order and how many at a time, within one process
 * against a fixture that records its probe and channel calls. A typical test chooses the scan
 * settings, pairs or lists devices, names the addresses that answer, runs a scan to its end and
 * then reads infoCalls, channels->calls and the listed devices. serverRuns() comes before a scan
 * that should do something, because a stopped server means no probes. Tests that look at a scan
 * halfway hold its probes on a ManualGate and open it before the end.
 */
#include "discovery/nearby/nearby_fixture.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::fingerprintOf;
using testing::NearbyConfig;
using testing::NearbyFixture;
using testing::peerDevice;

// The number n alone sets the identity (id, fingerprint, alias, pairId), so two calls with one
// address and different n give two paired devices at the same place, which the quick scan test
// relies on.
FavoriteDevice favorite(const QString& ip, int n)
{
    FavoriteDevice device;
    device.id = QStringLiteral("id-%1").arg(n);
    device.fingerprint = fingerprintOf(n);
    device.ip = ip;
    device.port = 41288;
    device.alias = QStringLiteral("Paired %1").arg(n);
    device.deviceType = DeviceType::mac;
    device.pairId = QStringLiteral("pair-%1").arg(n);
    return device;
}

void pair(NearbyFixture& f, const FavoriteDevice& device)
{
    testing::runVoidTask(f.favorites().dispatch(SaveFavoriteDeviceAction { device }));
}

// Writes all four settings on each call, so leaving out the range also clears one that an earlier
// call stored.
void settings(
    NearbyFixture& f, bool multicast, bool mdns, bool fullNet, std::optional<QString> range = std::nullopt)
{
    testing::runVoidTask(f.settings().setMulticastScan(multicast));
    testing::runVoidTask(f.settings().setMdnsScan(mdns));
    testing::runVoidTask(f.settings().setFullNetScan(fullNet));
    testing::runVoidTask(f.settings().setScanIpRange(range));
}

QSet<QString> probedIps(const NearbyFixture& f)
{
    QSet<QString> ips;
    // Although f is const, the list behind the probes pointer is not; as_const keeps the loop from
    // detaching it.
    for (const QString& call : std::as_const(f.probes->infoCalls)) {
        ips.insert(call.section(QLatin1Char(':'), 0, 0));
    }
    return ips;
}

TEST(SmartScan, LightScanAnnouncesProbesPairedDevicesAndTheRangeButNoSubnet)
{
    NearbyFixture f;
    f.serverRuns();
    settings(f, true, true, true);
    pair(f, favorite(QStringLiteral("10.9.9.9"), 1));
    f.probes->answering.insert(QStringLiteral("10.9.9.9"), peerDevice(QStringLiteral("10.9.9.9"), 1));

    testing::runVoidTask(f.controller().smartScan(true));
    EXPECT_EQ(f.channels->calls,
        (QStringList { QStringLiteral("startBrowsing"), QStringLiteral("announce burst force") }));
    // Full network scanning is switched on here, so this single probe of the paired address shows
    // that the light scan left the subnet out.
    EXPECT_EQ(f.probes->infoCalls, QStringList { QStringLiteral("10.9.9.9:41288") });
    EXPECT_TRUE(f.nearby().isKnownIp(QStringLiteral("10.9.9.9")));
    EXPECT_FALSE(f.nearby().state().scanningNow);

    // With a range set, the light scan probes it (and still no subnet).
    f.probes->infoCalls.clear();
    settings(f, false, false, true, QStringLiteral("10.1.1.1-3"));
    testing::runVoidTask(f.controller().smartScan(true));
    EXPECT_EQ(probedIps(f),
        (QSet<QString> {
            QStringLiteral("10.1.1.1"), QStringLiteral("10.1.1.2"), QStringLiteral("10.1.1.3") }));
}

TEST(SmartScan, FullScanFallsBackToTheSubnetsWhenTheRangeScansNothing)
{
    const QStringList ranges { QStringLiteral("10.0.0.5-3"), QStringLiteral("10.1.1.1-2") };
    for (const QString& range : ranges) {
        NearbyFixture f;
        f.serverRuns();
        settings(f, false, false, true, range);
        pair(f, favorite(QStringLiteral("10.1.1.1"), 1));
        f.list(peerDevice(QStringLiteral("10.1.1.2"), 2));
        f.probes->answering.insert(QStringLiteral("10.1.1.2"), peerDevice(QStringLiteral("10.1.1.2"), 2));
        f.probes->answering.insert(
            QStringLiteral("192.168.1.77"), peerDevice(QStringLiteral("192.168.1.77"), 77));
        // Drops whatever the setup recorded, so that the checks below see the probes of this scan
        // alone.
        f.probes->infoCalls.clear();
        testing::runVoidTask(f.controller().smartScan());
        const QSet<QString> probed = probedIps(f);
        // The first and last host of the /24 stand for the whole subnet; the range itself could
        // never have produced them.
        EXPECT_TRUE(probed.contains(QStringLiteral("192.168.1.1"))
            && probed.contains(QStringLiteral("192.168.1.254")))
            << range.toStdString();
        EXPECT_FALSE(probed.contains(QStringLiteral("192.168.1.10"))) << "not the own address";
        EXPECT_TRUE(f.nearby().isKnownIp(QStringLiteral("192.168.1.77")));
        ASSERT_NE(f.nearby().subnetPool(QStringLiteral("192.168.1.10")), nullptr);
        EXPECT_EQ(f.nearby().subnetPool(QStringLiteral("192.168.1.10"))->limit(), 85);
        EXPECT_TRUE(f.nearby().state().runningIps.isEmpty());
    }
    NearbyFixture refused;
    refused.serverRuns();
    // This range spans 16,777,214 addresses, far above the limit of 4096. It is refused as a
    // whole, not cut short: the result is false and no probe goes out.
    EXPECT_FALSE(
        testing::runTask(refused.nearby().scanIpRange({}, 41288, QStringLiteral("10.0.0.1-10.255.255.254"))));
    EXPECT_TRUE(refused.logContains(
        QStringLiteral("[Scan] Refused IP range \"10.0.0.1-10.255.255.254\": more than 4096 addresses")));
    EXPECT_TRUE(refused.probes->infoCalls.isEmpty());
}

TEST(SmartScan, RangeScanProbesItsHostAddressesInOrder)
{
    NearbyFixture f;
    f.serverRuns();
    // 0-255 names 256 addresses, but .0 and .255 are not hosts, which leaves 254, from .1 to .254.
    EXPECT_TRUE(testing::runTask(f.nearby().scanIpRange({}, 41288, QStringLiteral("192.168.7.0-255"))));
    ASSERT_EQ(f.probes->infoCalls.size(), 254);
    EXPECT_EQ(f.probes->infoCalls.first(), QStringLiteral("192.168.7.1:41288"));
    EXPECT_EQ(f.probes->infoCalls.last(), QStringLiteral("192.168.7.254:41288"));
}

TEST(SmartScan, WithoutFullNetScanProbesNeitherRangeNorSubnetAndNothingWithoutServer)
{
    NearbyFixture f;
    // A usable range is set on purpose: with full network scanning off it must stay unused, both
    // before and after the server starts.
    settings(f, false, false, false, QStringLiteral("10.1.1.1-20"));
    testing::runVoidTask(f.controller().smartScan());
    testing::runVoidTask(f.controller().quickScan(true));
    EXPECT_TRUE(f.probes->infoCalls.isEmpty()) << "server stopped";

    f.serverRuns();
    testing::runVoidTask(f.controller().smartScan());
    EXPECT_TRUE(f.probes->infoCalls.isEmpty());
    EXPECT_TRUE(f.channels->calls.isEmpty());
}

TEST(SmartScan, OnlyOneScanRunsAtATime)
{
    NearbyFixture f;
    f.serverRuns();
    settings(f, true, false, true);
    testing::ManualGate gate;
    // Each probe waits at the gate, so the number running climbs to the pool's limit and stays
    // there while the test looks.
    f.probes->gate = &gate;
    auto first = testing::startInBackground(f.controller().smartScan());
    ASSERT_TRUE(testing::spinUntil([&] { return f.probes->running > 0; }));
    EXPECT_TRUE(f.nearby().state().scanningNow);
    EXPECT_EQ(f.probes->mostRunning, 85) << "one /24 on a desktop: 85 probes at a time";
    const qsizetype announcements = f.channels->calls.size();
    // The gate is still closed, so a second scan that waited for the first could not finish here.
    // Neither the second scan nor the forced quick scan may add an announcement.
    testing::runVoidTask(f.controller().smartScan(false, true));
    testing::runVoidTask(f.controller().quickScan(true));
    EXPECT_EQ(f.channels->calls.size(), announcements) << "a second scan returns at once";
    // The gate stays open from here on, so probes that were still queued behind the first 85 pass
    // without waiting.
    gate.open();
    ASSERT_TRUE(testing::spinUntil([&] { return first->done; }));
    EXPECT_FALSE(f.nearby().state().scanningNow);
}

TEST(SmartScan, SubnetScansShareTheProbeBudgetOnADesktopAndRunInTurnOnAPhone)
{
    const QStringList locals { QStringLiteral("10.0.1.5"), QStringLiteral("10.0.2.5"),
        QStringLiteral("10.0.3.5"), QStringLiteral("10.0.4.5") };
    NearbyFixture desktop({ .localIps = locals });
    desktop.serverRuns();
    settings(desktop, false, false, true);
    testing::runVoidTask(desktop.controller().smartScan());
    for (const QString& local : locals) {
        // Four subnets get 64 probes each, 256 together, instead of the 85 that a single subnet
        // gets.
        EXPECT_EQ(desktop.nearby().subnetPool(local)->limit(), 64) << local.toStdString();
    }
    // Each /24 has 254 hosts less the own address, so 253 probes per subnet and 1012 in all.
    EXPECT_EQ(desktop.probes->infoCalls.size(), 4 * 253);

    NearbyFixture phone({ .desktop = false, .localIps = locals });
    phone.serverRuns();
    settings(phone, false, false, true);
    testing::ManualGate gate;
    phone.probes->gate = &gate;
    auto scan = testing::startInBackground(phone.controller().smartScan());
    // There is no spinning before these checks: the scan has to reach the closed gate within
    // startInBackground. 64 running probes are one subnet's worth, where the desktop would have
    // four times as many.
    EXPECT_EQ(phone.probes->mostRunning, 64);
    EXPECT_EQ(phone.nearby().state().runningIps, QSet<QString> { locals.first() })
        << "one subnet after the other";
    gate.open();
    ASSERT_TRUE(testing::spinUntil([&] { return scan->done; }));
    EXPECT_EQ(phone.probes->infoCalls.size(), 4 * 253);
}

TEST(SmartScan, SubnetWithOnlyKnownAddressesProbesTheOwnAddressAlone)
{
    NearbyFixture f({ .localIps = { QStringLiteral("10.0.0.1") } });
    f.serverRuns();
    QStringList paired;
    // Hosts 2 to 254 are all made known, the 127 even ones as paired and the 126 odd ones as
    // listed, so filtering leaves no other candidate in the subnet.
    for (int host = 2; host <= 254; ++host) {
        const QString ip = QStringLiteral("10.0.0.%1").arg(host);
        if (host % 2 == 0) {
            paired.append(ip);
        } else {
            f.list(peerDevice(ip, host));
        }
    }
    testing::runVoidTask(f.nearby().scanSubnet(paired, QStringLiteral("10.0.0.1"), 41288));
    EXPECT_EQ(f.probes->infoCalls, QStringList { QStringLiteral("10.0.0.1:41288") });
}

TEST(RefreshKnownDevices, ProbesListedDevicesAtMostEveryTwentySecondsUnlessForced)
{
    NearbyFixture f;
    f.serverRuns();
    f.list(peerDevice(QStringLiteral("192.168.1.20"), 1));
    f.list(peerDevice(QStringLiteral("192.168.1.21"), 2));
    f.probes->answering.insert(QStringLiteral("192.168.1.20"), peerDevice(QStringLiteral("192.168.1.20"), 1));

    testing::runVoidTask(f.nearby().refreshKnownDevices());
    // Both listed devices are probed but only .20 answers, so .21 leaves the list. The log check
    // below tells this removal from the heartbeat's, which writes a "[TCP] Removed" line.
    EXPECT_EQ(f.probes->infoCalls.size(), 2);
    EXPECT_EQ(f.listedIps(), QStringList { QStringLiteral("192.168.1.20") }) << "one missed answer removes";
    EXPECT_FALSE(f.logContains(QStringLiteral("[TCP] Removed")));

    // Ten seconds is less than the twenty required, so the unforced refresh adds no probe and the
    // count stays at 2. The forced one ignores the interval and probes the one device left, making
    // 3.
    f.advance(10s);
    testing::runVoidTask(f.nearby().refreshKnownDevices());
    EXPECT_EQ(f.probes->infoCalls.size(), 2);
    testing::runVoidTask(f.nearby().refreshKnownDevices(true));
    EXPECT_EQ(f.probes->infoCalls.size(), 3);
}

TEST(QuickScan, ForcedQuickScanProbesOneFingerprintPerPairedAddressAndAnnouncesOnce)
{
    NearbyFixture f;
    f.serverRuns();
    pair(f, favorite(QStringLiteral("10.5.5.5"), 1));
    pair(f, favorite(QStringLiteral("10.5.5.5"), 2));
    pair(f, favorite(QStringLiteral("10.5.5.6"), 3));
    f.list(peerDevice(QStringLiteral("10.5.5.6"), 3));
    f.probes->answering.insert(QStringLiteral("10.5.5.6"), peerDevice(QStringLiteral("10.5.5.6"), 3));
    f.probes->infoCalls.clear();

    testing::runVoidTask(f.controller().quickScan(true));
    // 10.5.5.6 is refreshed as a listed device and not probed again as a paired one.
    EXPECT_EQ(f.probes->infoCalls,
        (QStringList { QStringLiteral("10.5.5.6:41288"), QStringLiteral("10.5.5.5:41288") }));
    // A quick scan sends a single forced announcement, not the burst that the smart scan sends.
    EXPECT_EQ(f.channels->calls, QStringList { QStringLiteral("announce force") });
}

} // namespace
} // namespace wendaro
