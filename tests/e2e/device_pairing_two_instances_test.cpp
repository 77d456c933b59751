#include "discovery/nearby/nearby_host_devices.h"
#include "e2e/two_instances.h"
#include "screens/browse/browse_tab_state.h"
#include "screens/common/confirm_sheet.h"
#include "screens/devices/add_device_dialog.h"
#include "screens/devices/devices_tab_state.h"
#include "screens/devices/pair_request_dialog.h"
#include "screens/devices/paired_device_dialog.h"
#include "screens/home/address_probe_dialog_state.h"
#include "screens/home/pairing_prompts.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace wendaro::testing;

QStringList cardTitles(BrowseCardsModel& cards)
{
    QStringList titles;
    for (int row = 0; row < cards.rowCount(); ++row)
        titles.append(cards.data(cards.index(row), BrowseCardsModel::titleRole).toString());
    return titles;
}

// Two instances with their windows' navigators and snack bars: A pairs from its Devices tab,
// B's user answers on its pair request page.
struct DevicePairingTest : ::testing::Test {
    DevicePairingTest()
    {
        client.pairingHooks->probeInfo = [real = makeClientPairingHooks(*client.container)](QString ip,
                                             int port) { return real->probeInfo(std::move(ip), port); };
        clientNavigator.setMounted(true);
        hostNavigator.setMounted(true);
        installPairingPrompts(*client.container, clientNavigator, clientSnackBar);
        installPairRequestPage(*host.container, hostNavigator, hostSnackBar);
        // A's user sends the request the confirmation sheet offers.
        QObject::connect(&clientNavigator, &AppNavigator::routeOpened, &clientNavigator, [](AppRoute* route) {
            if (auto* sheet = qobject_cast<ConfirmSheetState*>(route->state()))
                sheet->confirm();
        });
    }

    // From A's Devices tab: the add button's dialog, then the look-up of B's address.
    QCoro::Task<void> pairByAddress()
    {
        auto added = showAddDeviceDialog(*client.container, clientNavigator);
        auto* dialog = qobject_cast<AddDeviceDialogState*>(clientNavigator.top()->state());
        dialog->lookUpAddress();
        auto* lookUp = qobject_cast<AddressProbeDialogState*>(clientNavigator.top()->state());
        return lookUp->submitAddressProbe(QStringLiteral("127.0.0.1:") + QString::number(host.port));
    }
    PairRequestDialogState* hostPage()
    {
        AppRoute* top = hostNavigator.top();
        return top ? qobject_cast<PairRequestDialogState*>(top->state()) : nullptr;
    }

    Instance host { hostSideIdentity(), QStringLiteral("Host B"), 41381 };
    Instance client { clientSideIdentity(), QStringLiteral("Client A"), 41382 };
    AppNavigator clientNavigator;
    AppNavigator hostNavigator;
    SnackBarService clientSnackBar;
    SnackBarService hostSnackBar;
};

TEST_F(DevicePairingTest, PairingByAddressApprovedReadOnlyUnderAdvanced)
{
    ASSERT_GT(host.port, 0);
    auto pairing = pairByAddress();
    ASSERT_TRUE(spinUntil([&] { return hostPage() != nullptr; }));
    // The page shows the requester as its certificate proved it.
    EXPECT_EQ(hostPage()->device().fingerprint, clientSideIdentity().certificateHash.toLower());
    EXPECT_EQ(hostPage()->shownName(), QStringLiteral("Client A"));
    EXPECT_EQ(hostPage()->shortFingerprint(), shortFingerprint(clientSideIdentity().certificateHash));

    QObject::connect(&hostNavigator, &AppNavigator::routeOpened, &hostNavigator, [](AppRoute* route) {
        if (auto* dialog = qobject_cast<PairedDeviceDialogState*>(route->state())) {
            dialog->chooseWrite(false);
            dialog->save();
        }
    });
    runVoidTask(hostPage()->editPairRequestPermissions());
    runVoidTask(hostPage()->approvePairRequest());
    runVoidTask(std::move(pairing));

    ASSERT_EQ(host.favorites().size(), 1);
    EXPECT_TRUE(host.favorites()[0].allowRead);
    EXPECT_FALSE(host.favorites()[0].allowWrite);
    EXPECT_EQ(host.favorites()[0].fingerprint, clientSideIdentity().certificateHash.toLower());
    EXPECT_EQ(hostSnackBar.message(), QStringLiteral("Paired with Client A"));
    ASSERT_EQ(client.favorites().size(), 1);
    EXPECT_EQ(client.favorites()[0].pairId, host.favorites()[0].id);
    EXPECT_EQ(clientSnackBar.message(), QStringLiteral("Paired with Host B"));
    EXPECT_TRUE(clientNavigator.routes().isEmpty());

    DevicesTabState clientTab(*client.container, clientNavigator, clientSnackBar);
    EXPECT_EQ(clientTab.pairedDevices()->data(
                  clientTab.pairedDevices()->index(0), PairedDevicesModel::shownNameRole),
        QStringLiteral("Host B"));
}

TEST_F(DevicePairingTest, DecliningOrGoingBackStoresNothingOnEitherSide)
{
    ASSERT_GT(host.port, 0);
    for (const bool back : { false, true }) {
        SCOPED_TRACE(back);
        clientSnackBar.close();
        auto pairing = pairByAddress();
        ASSERT_TRUE(spinUntil([&] { return hostPage() != nullptr; }));
        if (back)
            EXPECT_TRUE(hostNavigator.back());
        else
            hostPage()->decline();
        runVoidTask(std::move(pairing));
        EXPECT_TRUE(host.favorites().isEmpty());
        EXPECT_TRUE(client.favorites().isEmpty());
        EXPECT_TRUE(clientSnackBar.isError());
        EXPECT_EQ(clientSnackBar.message(), QStringLiteral("Host B: Pairing request declined"));
    }
}

TEST_F(DevicePairingTest, AComputerPairedByAddressIsOnBothBrowseTabsWithoutARefresh)
{
    ASSERT_GT(host.port, 0);
    // The nearby lists are real, and nothing scans or announces: only the pairing itself
    // can put either computer on the other's tab.
    attachNearbyHostDevices(*client.container);
    attachNearbyHostDevices(*host.container);
    const auto noPage = [](BrowseSession) -> QCoro::Task<void> { co_return; };
    const auto noFolders = []() -> QCoro::Task<void> { co_return; };
    BrowseTabState clientTab(*client.container, clientSnackBar, noPage, noFolders);
    BrowseTabState hostTab(*host.container, hostSnackBar, noPage, noFolders);

    auto pairing = pairByAddress();
    ASSERT_TRUE(spinUntil([&] { return hostPage() != nullptr; }));
    runVoidTask(hostPage()->approvePairRequest());
    runVoidTask(std::move(pairing));
    ASSERT_EQ(clientSnackBar.message(), QStringLiteral("Paired with Host B"));

    // Listed as paired (no " *") at once, not after a refresh or a heartbeat.
    EXPECT_TRUE(spinUntil([&] {
        return cardTitles(*clientTab.visibleCards()).contains(QStringLiteral("Host B"));
    })) << cardTitles(*clientTab.visibleCards()).join(", ").toStdString();
    EXPECT_TRUE(spinUntil([&] {
        return cardTitles(*hostTab.visibleCards()).contains(QStringLiteral("Client A"));
    })) << cardTitles(*hostTab.visibleCards()).join(", ").toStdString();
}

} // namespace
} // namespace wendaro
