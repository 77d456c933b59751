/*
 * Drives the flows that start from a device on the home screen: typing an address to pair with,
 * and tapping a card to browse. The tests share a pairing fixture whose container holds the stored
 * favorites and whose host replies with the answer set last, so an answer must be in place before
 * the flow that asks for it. Flows are coroutines: runVoidTask takes one to its end, and where a
 * dialog or tab goes away half way, spinUntil waits for the rest.
 */
#include "core/paired/favorite_devices_notifier.h"
#include "core/records/pair_dto.h"
#include "discovery/pairing/client_pairing_service.h"
#include "discovery/pairing/pairing_client_fixture.h"
#include "screens/common/app_navigator.h"
#include "screens/home/address_probe_dialog_state.h"
#include "screens/home/paired_device_opener.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// The fingerprint goes out in upper case whatever the caller passed, so pairing from this answer
// must accept that spelling of the host's hash.
QByteArray pairAnswer(const QString& fingerprint)
{
    return "{\"info\":{\"alias\":\"Host\",\"deviceModel\":null,\"deviceType\":\"linux\",\"fingerprint\":\""
        + fingerprint.toUpper().toUtf8()
        + "\",\"port\":41288,\"version\":\"L10\"},\"pairId\":\"host-side-id\"}";
}

struct PairedDeviceFlowsTest : ::testing::Test {
    QList<FavoriteDevice> stored() { return fixture.container().read(favoriteDevicesProvider).state(); }
    void store(const FavoriteDevice& device)
    {
        const FavoriteDeviceAction save = SaveFavoriteDeviceAction { device };
        runVoidTask(fixture.container().read(favoriteDevicesProvider).dispatch(save));
    }

    PairingClientFixture fixture;
};

TEST(ProbeAddress, PortFromTheTextOrTheSetting)
{
    const std::pair<QString, std::pair<QString, int>> cases[] = {
        { "192.168.0.5", { "192.168.0.5", 41288 } },
        { "192.168.0.5:5000", { "192.168.0.5", 5000 } },
        { "192.168.0.5:x", { "192.168.0.5", 41288 } },
        { "192.168.0.5:", { "192.168.0.5", 41288 } },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseProbeAddress(text, 41288), expected) << text.toStdString();
}

TEST_F(PairedDeviceFlowsTest, AddressProbeClosesAndPairsOrMarksTheDialogFailed)
{
    // The hook reads this by reference, so filling it later changes what the next probe finds
    // without setting a new hook.
    std::optional<Device> found;
    QStringList probed;
    fixture.pairingHooks->probeInfo = [&](QString ip, int port) -> QCoro::Task<std::optional<Device>> {
        probed.append(ip + QLatin1Char(':') + QString::number(port));
        co_return found;
    };
    AppNavigator navigator;
    auto* dialog = new AddressProbeDialogState(fixture.container());
    const QPointer<AppRoute> route
        = navigator.push(AppRoute::Kind::dialog, QStringLiteral("AddressProbeDialog"), dialog);

    runVoidTask(dialog->submitAddressProbe(""));
    EXPECT_TRUE(probed.isEmpty());
    EXPECT_FALSE(dialog->busy());
    runVoidTask(dialog->submitAddressProbe("10.1.2.3:5000"));
    EXPECT_EQ(probed, QStringList { "10.1.2.3:5000" });
    EXPECT_FALSE(dialog->busy());
    EXPECT_TRUE(dialog->failed());
    EXPECT_TRUE(route->shown());

    found = fixture.device();
    fixture.host.answer = answerWith(200, pairAnswer(hostSideIdentity().certificateHash));
    runVoidTask(dialog->submitAddressProbe("127.0.0.1"));
    EXPECT_TRUE(!route || !route->shown());
    EXPECT_EQ(route ? route->result() : std::nullopt, std::nullopt);
    EXPECT_EQ(fixture.confirmations, QStringList { "Host" });
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(PairedDeviceFlowsTest, AnAddressThatAnswersAfterTheDialogClosedLeavesItAlone)
{
    AppNavigator navigator;
    auto* dialog = new AddressProbeDialogState(fixture.container());
    const QPointer<AddressProbeDialogState> watched(dialog);
    AppRoute* route = navigator.push(AppRoute::Kind::dialog, QStringLiteral("AddressProbeDialog"), dialog);
    fixture.pairingHooks->probeInfo = [route](QString, int) -> QCoro::Task<std::optional<Device>> {
        // The user closes the dialog while the address is asked.
        route->dismiss();
        co_return std::nullopt;
    };
    // An empty result would mark an open dialog as failed. Here the dialog may be deleted during
    // this very call, so from now on only the guarded pointer is read.
    runVoidTask(dialog->submitAddressProbe("10.1.2.3"));
    ASSERT_TRUE(spinUntil([&] { return !watched; }));
    EXPECT_TRUE(fixture.host.requests.isEmpty());
}

TEST_F(PairedDeviceFlowsTest, OpeningADeviceShowsRefusalsAndAlwaysFreesItsCard)
{
    store(fixture.favorite());
    SnackBarService snackBar;
    QList<BrowseSession> pushed;
    // The callback needs the opener it is handed to, which does not exist yet; the pointer is set
    // before the first opening can call back.
    PairedDeviceOpener* opener = nullptr;
    PairedDeviceOpener tab(fixture.container(), snackBar, [&](BrowseSession session) -> QCoro::Task<void> {
        // The card is still busy while the page is being pushed, not just until the host has
        // answered.
        EXPECT_TRUE(opener->isBusy(hostSideIdentity().certificateHash));
        pushed.append(session);
        co_return;
    });
    opener = &tab;
    const BrowseDeviceCard card { fixture.favorite(), fixture.device(), true };

    fixture.host.answer = answerWith(403, apiError("read-not-allowed", "Read not allowed"));
    runVoidTask(tab.openPairedDevice(card));
    EXPECT_TRUE(snackBar.isError());
    EXPECT_EQ(snackBar.message(), QStringLiteral("Browsing is disabled on Office."));
    EXPECT_TRUE(pushed.isEmpty());
    EXPECT_TRUE(tab.busyKeys().isEmpty());

    // Without this the error of the refused opening would still show and spoil the last check of
    // the second.
    snackBar.close();
    fixture.host.answer
        = answerWith(200, R"({"roots":[{"id":"r","name":"Docs"}],"canWrite":false,"deletesUseTrash":true})");
    runVoidTask(tab.openPairedDevice(card));
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_EQ(pushed[0].roots.size(), 1);
    EXPECT_FALSE(pushed[0].canWrite);
    EXPECT_TRUE(pushed[0].deletesUseTrash);
    EXPECT_EQ(pushed[0].source->displayName(), QStringLiteral("Office"));
    EXPECT_TRUE(tab.busyKeys().isEmpty());
    EXPECT_FALSE(snackBar.visible());

    // An unpaired card only asks for a pairing, confirmed first.
    fixture.confirmAnswer = false;
    runVoidTask(tab.openPairedDevice(BrowseDeviceCard { fixture.favorite(), fixture.device(), false }));
    EXPECT_EQ(fixture.confirmations, QStringList { "Host" });
    EXPECT_EQ(pushed.size(), 1);
}

TEST_F(PairedDeviceFlowsTest, ASecondTapWhileTheDeviceOpensIsIgnoredAndAClosedTabShowsNothing)
{
    store(fixture.favorite());
    SnackBarService snackBar;
    int pushes = 0;
    auto tab = std::make_unique<PairedDeviceOpener>(
        fixture.container(), snackBar, [&](BrowseSession) -> QCoro::Task<void> {
            ++pushes;
            co_return;
        });
    const BrowseDeviceCard card { fixture.favorite(), fixture.device(), true };
    fixture.host.answer = answerWith(403, apiError("read-not-allowed", "Read not allowed"));
    bool firstDone = false;
    // Card and flag are passed as parameters because those are kept in the coroutine's frame;
    // captures would die with this temporary lambda at the end of the statement. The call returns
    // at the first suspension, with the request still under way.
    [](PairedDeviceOpener& opener, BrowseDeviceCard opened, bool* done) -> QCoro::Task<void> {
        co_await opener.openPairedDevice(opened);
        *done = true;
    }(*tab, card, &firstDone);
    EXPECT_TRUE(tab->isBusy(hostSideIdentity().certificateHash.toUpper()));
    // Returns without a second request: the count of 1 below covers both taps.
    runVoidTask(tab->openPairedDevice(card));
    // The tab goes before the refusal arrives.
    tab.reset();
    // The first opening must still run to its end after its object is gone, and then touch neither
    // the callback nor the snack bar.
    ASSERT_TRUE(spinUntil([&] { return firstDone; }));
    EXPECT_EQ(fixture.host.requests.size(), 1);
    EXPECT_EQ(pushes, 0);
    EXPECT_FALSE(snackBar.visible());
}

} // namespace
} // namespace wendaro
