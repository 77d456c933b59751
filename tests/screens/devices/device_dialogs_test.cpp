/*
 * Checks the dialogs that create a pairing, both from this side (choosing a nearby device or
 * looking up an address) and from the other (answering a device that asks). The dialog states run
 * without a view: they are pushed on an AppNavigator and read providers from the fixture's
 * container. Tests of the incoming request start the page's task, act on the page or cancel the
 * request, and then await the task before looking at the stored devices. Where the page opens its
 * permissions dialog, a routeOpened handler fills that in and saves it.
 */
#include "core/paired/favorite_devices_notifier.h"
#include "core/records/pair_dto.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/pairing/pairing_client_fixture.h"
#include "hosting/server/server_notifier.h"
#include "screens/devices/add_device_dialog.h"
#include "screens/devices/pair_request_dialog.h"
#include "screens/devices/paired_device_dialog.h"
#include "screens/home/address_probe_dialog_state.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace wendaro::testing;

Device nearbyDevice(const QString& alias, const QString& ip, const QString& fingerprint)
{
    Device device;
    device.alias = alias;
    device.ip = ip;
    device.port = 41288;
    device.fingerprint = fingerprint;
    device.deviceType = DeviceType::linux;
    return device;
}

// The id and pairId here are the ones the stored entry must carry after approval. The fingerprint
// has 40 digits, of which the page shows the first 16 in upper case.
FavoriteDevice candidate()
{
    FavoriteDevice device;
    device.id = QStringLiteral("new-id");
    device.fingerprint = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    device.ip = QStringLiteral("10.0.0.5");
    device.port = 41288;
    device.alias = QStringLiteral("Kitchen");
    device.deviceType = DeviceType::android;
    device.pairId = QStringLiteral("their-id");
    return device;
}

TEST(AddDeviceDialog, CandidatesAreTheNearbyDevicesNotPairedByFingerprint)
{
    FavoriteDevice paired;
    paired.fingerprint = QStringLiteral("bb");
    paired.alias = QStringLiteral("Old name");
    // The paired fingerprint is "bb" and the nearby one "BB", so letter case must not matter. The
    // alias differs too, which means a match by name would wrongly leave "Renamed" in the list.
    const QList<Device> nearby { nearbyDevice("A", "10.0.0.3", "aa"),
        nearbyDevice("Renamed", "10.0.0.9", "BB"), nearbyDevice("C", "10.0.0.1", "cc") };
    QStringList names;
    for (const Device& device : unpairedCandidates(nearby, { paired }))
        names.append(device.alias);
    EXPECT_EQ(names, (QStringList { "A", "C" }));
}

TEST(AddDeviceDialog, ListsLiveScansOnceAndChoosingAsksForAPairingWithoutTheSheet)
{
    PairingClientFixture fixture;
    AppNavigator navigator;
    NearbyDevicesNotifier& nearby = fixture.container().read(nearbyDevicesProvider);
    auto* dialog = new AddDeviceDialogState(fixture.container(), navigator);
    // Held weakly because closing the dialog may delete the route; the check after the pairing
    // accepts a deleted route as well as a hidden one.
    const QPointer<AppRoute> route
        = navigator.push(AppRoute::Kind::dialog, QStringLiteral("AddDeviceDialog"), dialog);
    EXPECT_EQ(dialog->candidates()->count(), 0);

    // The dialog is already open when the device is recorded, so the candidate can appear only if
    // the dialog follows the provider.
    nearby.recordDevice(fixture.device());
    EXPECT_EQ(dialog->candidates()->count(), 1);
    nearby.setScanning(true);
    EXPECT_TRUE(dialog->scanning());
    nearby.setScanning(false);
    EXPECT_FALSE(dialog->scanning());

    // The host's reply names the certificate hash of the fixture's host identity as its
    // fingerprint and supplies the host's own pair id.
    fixture.host.answer = answerWith(200,
        "{\"info\":{\"alias\":\"Host\",\"deviceModel\":null,\"deviceType\":\"linux\",\"fingerprint\":\""
            + hostSideIdentity().certificateHash.toUtf8()
            + "\",\"port\":41288,\"version\":\"L10\"},\"pairId\":\"host-side-id\"}");
    runVoidTask(dialog->chooseCandidate(0));
    EXPECT_TRUE(!route || !route->shown());
    // The pairing must go through without asking for a confirmation, and the stored list then
    // holds one device.
    EXPECT_TRUE(fixture.confirmations.isEmpty());
    ASSERT_EQ(fixture.container().read(favoriteDevicesProvider).state().size(), 1);
}

TEST(AddDeviceDialog, LookingUpAnAddressReplacesItWithTheAddressDialog)
{
    PairingClientFixture fixture;
    AppNavigator navigator;
    QStringList opened;
    QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator,
        [&](AppRoute* route) { opened.append(route->view()); });
    auto* dialog = new AddDeviceDialogState(fixture.container(), navigator);
    navigator.push(AppRoute::Kind::dialog, QStringLiteral("AddDeviceDialog"), dialog);
    dialog->lookUpAddress();
    EXPECT_EQ(opened, (QStringList { "AddDeviceDialog", "AddDeviceByAddressDialog" }));
    // Two routes were opened but one is left, which shows that the address dialog took the first
    // one's place and was not stacked on it.
    ASSERT_EQ(navigator.routes().size(), 1);
    auto* lookUp = qobject_cast<AddressProbeDialogState*>(navigator.top()->state());
    ASSERT_TRUE(lookUp);
    EXPECT_EQ(lookUp->portNote(), QStringLiteral("The port is optional. Default: 41288."));
    navigator.dismissAll();
}

TEST(PairRequestShortFingerprint, GroupsTheFirstDigits)
{
    // Of the 20 digits the first 16 are kept, in four groups of four, and the trailing "0123" is
    // dropped. Shorter input, as in the next check, is turned to upper case without padding.
    EXPECT_EQ(
        shortFingerprint(QStringLiteral("0123456789abcdef0123")), QStringLiteral("0123 4567 89AB CDEF"));
    EXPECT_EQ(shortFingerprint(QStringLiteral("abc")), QStringLiteral("ABC"));
}

struct PairRequestPageTest : ::testing::Test {
    PairRequestPageTest()
    {
        installPairRequestPage(fixture.container(), navigator, snackBar);
        navigator.setMounted(true);
    }
    QList<FavoriteDevice> stored() { return fixture.container().read(favoriteDevicesProvider).state(); }
    // The page as the server's pair handler shows it; completes once it is closed.
    QCoro::Task<void> showPage()
    {
        // The page is already on the navigator when this returns, so a test can use page() before
        // it awaits the task. Awaiting first would wait for a page that nobody has answered yet.
        return fixture.container()
            .read(hostPairRequestPageProvider)
            .showPairRequestPage(pendingPairRequest(candidate(), requesterGone));
    }
    PairRequestDialogState* page()
    {
        // Null when no route is open and also when the top route holds another kind of state, such
        // as the permissions dialog.
        return navigator.top() ? qobject_cast<PairRequestDialogState*>(navigator.top()->state()) : nullptr;
    }

    // Members are destroyed in reverse order, so the container in the fixture outlives the
    // navigator and the states that refer to it.
    PairingClientFixture fixture;
    // Shared by each request a test makes through showPage(). Once cancelled it stays cancelled,
    // which is how a request whose sender has already gone is made.
    CancelTokenPtr requesterGone = std::make_shared<CancelToken>();
    AppNavigator navigator;
    SnackBarService snackBar;
};

TEST_F(PairRequestPageTest, ApprovingAfterAdvancedStoresTheEditedDeviceAndSaysSo)
{
    EXPECT_TRUE(fixture.container().read(hostPairRequestPageProvider).canShowPairRequestPage());
    auto shown = showPage();
    ASSERT_TRUE(page());
    EXPECT_EQ(page()->shownName(), QStringLiteral("Kitchen"));
    EXPECT_EQ(page()->shortFingerprint(), QStringLiteral("0123 4567 89AB CDEF"));
    EXPECT_EQ(page()->address(), QStringLiteral("10.0.0.5"));

    // Connected after the page has opened, so the handler sees just the permissions dialog, and
    // before the call that opens it, because the dialog is answered from inside the signal.
    QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [](AppRoute* route) {
        auto* dialog = qobject_cast<PairedDeviceDialogState*>(route->state());
        ASSERT_TRUE(dialog);
        dialog->chooseWrite(false);
        dialog->startEditingName();
        dialog->setNameField(QStringLiteral("Kitchen tablet"));
        dialog->save();
    });
    runVoidTask(page()->editPairRequestPermissions());
    // The page shows the edited name before anything is approved.
    EXPECT_EQ(page()->shownName(), QStringLiteral("Kitchen tablet"));
    runVoidTask(page()->approvePairRequest());
    runVoidTask(std::move(shown));
    EXPECT_TRUE(navigator.routes().isEmpty());
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0].editedAlias, QStringLiteral("Kitchen tablet"));
    // Choosing read only means reading is allowed and writing is not.
    EXPECT_TRUE(stored()[0].allowRead);
    EXPECT_FALSE(stored()[0].allowWrite);
    EXPECT_EQ(snackBar.message(), QStringLiteral("Paired with Kitchen tablet"));
    EXPECT_FALSE(snackBar.isError());
}

TEST_F(PairRequestPageTest, AdvancedStoresOnlyWhatThePersonChangedOverTheEntryAsItStandsOnApproval)
{
    // A device paired before asks again; the person renames it elsewhere while its page is open.
    const FavoriteDevice listed = candidate()
                                      .with(&FavoriteDevice::id, QStringLiteral("old-id"))
                                      .with(&FavoriteDevice::pairId, QStringLiteral("old-pair"));
    FavoriteDevicesNotifier& paired = fixture.container().read(favoriteDevicesProvider);
    runVoidTask(paired.dispatch(SaveFavoriteDeviceAction { listed }));
    auto request = std::make_shared<PendingPairRequest>();
    // The request carries the entry as it was when the device asked. The rename further down makes
    // that copy out of date before the approval.
    request->waitForAnswer(candidate(), listed, requesterGone);
    auto shown = fixture.container().read(hostPairRequestPageProvider).showPairRequestPage(request);
    ASSERT_TRUE(page());
    QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [](AppRoute* route) {
        auto* dialog = qobject_cast<PairedDeviceDialogState*>(route->state());
        ASSERT_TRUE(dialog);
        dialog->setHideChoice(true);
        dialog->save();
    });
    runVoidTask(page()->editPairRequestPermissions());
    // Comes after the permissions were saved and before the approval, so writing back the whole
    // edited copy would lose the name "Desk".
    runVoidTask(paired.dispatch(
        SaveFavoriteDeviceAction { listed.with(&FavoriteDevice::editedAlias, QStringLiteral("Desk")) }));
    runVoidTask(page()->approvePairRequest());
    runVoidTask(std::move(shown));
    ASSERT_EQ(stored().size(), 1);
    // The result is merged from three places: the name from the store, the hidden flag from the
    // dialog, and the id and pairId from the new request. It replaces the old entry, as both have
    // the same fingerprint.
    EXPECT_EQ(stored()[0].editedAlias, QStringLiteral("Desk"));
    EXPECT_TRUE(stored()[0].hideDevice);
    EXPECT_EQ(stored()[0].id, QStringLiteral("new-id"));
    EXPECT_EQ(stored()[0].pairId, QStringLiteral("their-id"));
}

TEST_F(PairRequestPageTest, DecliningOrLeavingStoresNothing)
{
    // In both rounds the permissions dialog is saved first, so the test also shows that saved
    // choices are dropped when the page is left without approval.
    for (const bool viaBack : { false, true }) {
        SCOPED_TRACE(viaBack);
        auto shown = showPage();
        ASSERT_TRUE(page());
        QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [](AppRoute* route) {
            auto* dialog = qobject_cast<PairedDeviceDialogState*>(route->state());
            dialog->chooseWrite(false);
            dialog->save();
        });
        runVoidTask(page()->editPairRequestPermissions());
        // The next round opens the page itself through the same navigator. The handler would cast
        // that route's state to the permissions dialog, get null and call through it.
        QObject::disconnect(&navigator, &AppNavigator::routeOpened, &navigator, nullptr);
        if (viaBack)
            EXPECT_TRUE(navigator.back());
        else
            page()->decline();
        runVoidTask(std::move(shown));
        EXPECT_TRUE(navigator.routes().isEmpty());
        EXPECT_TRUE(stored().isEmpty());
    }
}

TEST_F(PairRequestPageTest, TheRequesterGoingClosesThePageAndStoresNothing)
{
    auto shown = showPage();
    ASSERT_TRUE(page());
    // Nobody answers the page here; the cancelled token alone has to close it and let the task
    // end.
    requesterGone->cancel();
    runVoidTask(std::move(shown));
    EXPECT_TRUE(navigator.routes().isEmpty());
    EXPECT_TRUE(stored().isEmpty());

    // Gone before the page could open: nothing is shown at all.
    runVoidTask(showPage());
    EXPECT_TRUE(navigator.routes().isEmpty());
}

} // namespace
} // namespace wendaro
