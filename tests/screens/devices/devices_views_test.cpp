#include "core/paired/favorite_devices_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/pairing/pairing_client_fixture.h"
#include "screens/devices/add_device_dialog.h"
#include "screens/devices/devices_tab_state.h"
#include "screens/devices/pair_request_dialog.h"
#include "screens/devices/paired_device_dialog.h"
#include "screens/home/address_probe_dialog_state.h"
#include "screens/support/view_harness.h"

#include <gtest/gtest.h>
#include <QQuickItem>

namespace wendaro {
namespace {

using namespace wendaro::testing;

FavoriteDevice phone()
{
    FavoriteDevice device;
    device.id = QStringLiteral("phone-id");
    device.fingerprint = QStringLiteral("aa");
    device.alias = QStringLiteral("Phone");
    device.deviceType = DeviceType::android;
    device.allowRead = false;
    device.allowWrite = false;
    return device;
}

TEST(DevicesViews, ThePairedDeviceDialogSavesTheChosenRightsAndSwitch)
{
    ViewHarness harness({});
    std::optional<FavoriteDevice> saved;
    bool done = false;
    [](AppNavigator& navigator, std::optional<FavoriteDevice>* out, bool* finished) -> QCoro::Task<void> {
        *out = co_await showPairedDeviceDialog(navigator, phone());
        *finished = true;
    }(harness.navigator(), &saved, &done);
    ASSERT_TRUE(harness.waitFor(QStringLiteral("saveButton")));
    harness.click(QStringLiteral("readOnlyOption"));
    harness.click(QStringLiteral("hideSwitch"));
    harness.click(QStringLiteral("saveButton"));
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->allowRead);
    EXPECT_FALSE(saved->allowWrite);
    EXPECT_TRUE(saved->hideDevice);
}

TEST(DevicesViews, TheDevicesTabShowsItsHeaderAndRowsOrItsEmptyText)
{
    PairingClientFixture fixture;
    ViewHarness harness({});
    auto* tab = new DevicesTabState(fixture.container(), harness.navigator(), harness.snackBar());
    harness.navigator().push(AppRoute::Kind::page, QStringLiteral("DevicesTab"), tab);
    ASSERT_TRUE(harness.waitFor(QStringLiteral("thisDeviceHeader")));
    EXPECT_TRUE(harness.find(QStringLiteral("noPairedDevices")));
    EXPECT_FALSE(harness.find(QStringLiteral("dragHandle0")));

    const FavoriteDeviceAction save = SaveFavoriteDeviceAction { phone() };
    runVoidTask(fixture.container().read(favoriteDevicesProvider).dispatch(save));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("dragHandle0")));
    EXPECT_FALSE(harness.find(QStringLiteral("noPairedDevices")));
    harness.click(QStringLiteral("removeDevice0"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("okButton")));
}

TEST(DevicesViews, TheAddressDialogShowsItsFailureAndTheAddDialogItsEmptyText)
{
    PairingClientFixture fixture;
    ViewHarness harness({});
    harness.navigator().push(AppRoute::Kind::dialog, QStringLiteral("AddDeviceDialog"),
        new AddDeviceDialogState(fixture.container(), harness.navigator()));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("lookUpAddressRow")));
    EXPECT_TRUE(harness.find(QStringLiteral("noCandidates")));
    harness.click(QStringLiteral("lookUpAddressRow"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("addressField")));
    EXPECT_FALSE(harness.find(QStringLiteral("lookUpFailed")));
    harness.type(QStringLiteral("10.0.0.1"));
    harness.click(QStringLiteral("submitButton"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("lookUpFailed")));
}

} // namespace
} // namespace wendaro
