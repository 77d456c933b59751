#include "core/identity/pem_text.h"
#include "core/persistence/store_test_support.h"
#include "discovery/nearby/nearby_host_devices.h"
#include "e2e/two_instances.h"
#include "hosting/http/test_tls_client.h"
#include "hosting/server/server_test_fixture.h"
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

// An instance's identity as a raw TLS client presents it.
TestTlsIdentity tlsIdentityOf(const StoredSecurityContext& identity)
{
    TestTlsIdentity tls;
    tls.privateKey = QSslKey(rsaPrivateKeyPem(pemBody(identity.privateKey)).toLatin1(), QSsl::Rsa);
    tls.certificate = QSslCertificate(certificatePem(pemBody(identity.certificate)).toLatin1());
    tls.fingerprint = identity.certificateHash.toLower();
    return tls;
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

TEST_F(DevicePairingTest, ApprovingAKnownDeviceKeepsWhatAHelloAndAnEditChangedWhileThePageWasOpen)
{
    ASSERT_GT(host.port, 0);
    // B knows A from an earlier pairing that A has lost.
    FavoriteDevice known;
    known.id = QStringLiteral("old-id");
    known.fingerprint = clientSideIdentity().certificateHash.toLower();
    known.ip = QStringLiteral("127.0.0.1");
    known.port = client.port;
    known.alias = QStringLiteral("Client A");
    known.deviceType = DeviceType::linux;
    known.pairId = QStringLiteral("lost-id");
    FavoriteDevicesNotifier& hostDevices = host.container->read(favoriteDevicesProvider);
    runVoidTask(hostDevices.dispatch(SaveFavoriteDeviceAction { known }));

    auto pairing = pairByAddress();
    ASSERT_TRUE(spinUntil([&] { return hostPage() != nullptr; }));
    {
        // While the page is open A says hello from another address and B's user edits A in
        // the Devices tab; both are still being written when B's user approves.
        HeldFileWrites held;
        auto hello = hostDevices.dispatch(UpdateFavoriteAddressAction {
            known.fingerprint, QStringLiteral("Client A 2"), QStringLiteral("10.0.0.9"), 41300 });
        auto edit = hostDevices.dispatch(
            EditFavoriteDeviceAction { known.fingerprint, QStringLiteral("Laptop"), true, false, true });
        auto approving = hostPage()->approvePairRequest();
        held.release();
        runVoidTask(std::move(hello));
        runVoidTask(std::move(edit));
        runVoidTask(std::move(approving));
    }
    runVoidTask(std::move(pairing));

    ASSERT_EQ(host.favorites().size(), 1);
    ASSERT_EQ(client.favorites().size(), 1);
    const FavoriteDevice stored = host.favorites()[0];
    EXPECT_EQ(stored.alias, QStringLiteral("Client A 2"));
    EXPECT_EQ(stored.ip, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(stored.port, 41300);
    EXPECT_EQ(stored.editedAlias, QStringLiteral("Laptop"));
    EXPECT_TRUE(stored.allowRead);
    EXPECT_FALSE(stored.allowWrite);
    EXPECT_TRUE(stored.hideDevice);
    // The new pairing on both sides.
    EXPECT_NE(stored.id, QStringLiteral("old-id"));
    EXPECT_EQ(stored.pairId, client.favorites()[0].id);
    EXPECT_EQ(client.favorites()[0].pairId, stored.id);
    EXPECT_EQ(clientSnackBar.message(), QStringLiteral("Paired with Host B"));
}

TEST_F(DevicePairingTest, AskingAgainAfterTheLinkWentSilentTakesOverTheRequestAndItsPage)
{
    ASSERT_GT(host.port, 0);
    // A asks, and then its link drops: the connection stays open but nothing more comes or goes.
    const TestTlsIdentity clientTls = tlsIdentityOf(clientSideIdentity());
    RawTlsClient silent(host.port, &clientTls);
    ASSERT_TRUE(silent.connect());
    PairDto first;
    first.info = registerDtoFromDevice(client.asPeer());
    first.info.version = QStringLiteral("L10");
    first.pairId = QStringLiteral("first-id");
    const QByteArray body = toJsonText(first);
    silent.send("POST /zelcor/remote/pair HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                "Content-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(spinUntil([&] { return hostPage() != nullptr; }));
    const QPointer<PairRequestDialogState> page = hostPage();
    EXPECT_EQ(page->device().pairId, QStringLiteral("first-id"));

    // A comes back and asks again, as a person would from its Add Device dialog.
    auto pairing = pairByAddress();
    // The silent connection is answered and closed; the same page now shows the new request.
    const std::optional<RawResponse> answered = silent.readResponse();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 429);
    EXPECT_TRUE(silent.waitClosed());
    ASSERT_TRUE(spinUntil([&] { return page && page->device().pairId != QStringLiteral("first-id"); }));
    EXPECT_EQ(hostPage(), page.data());
    EXPECT_EQ(hostNavigator.routes().size(), 1);

    // Any other device is still refused while A's request waits.
    const PeerAnswer other = peerRequest("POST", quint16(host.port), QStringLiteral("/zelcor/remote/pair"),
        pairJson(otherClientIdentity()), &otherClientIdentity());
    EXPECT_EQ(other.status, 409);
    EXPECT_EQ(other.message(), QStringLiteral("Blocked by another session"));
    EXPECT_EQ(hostPage(), page.data());

    // The approval reaches the connection that asked last.
    runVoidTask(page->approvePairRequest());
    runVoidTask(std::move(pairing));
    EXPECT_EQ(clientSnackBar.message(), QStringLiteral("Paired with Host B"));
    ASSERT_EQ(host.favorites().size(), 1);
    ASSERT_EQ(client.favorites().size(), 1);
    EXPECT_EQ(client.favorites()[0].pairId, host.favorites()[0].id);
    EXPECT_EQ(host.favorites()[0].pairId, client.favorites()[0].id);
    EXPECT_TRUE(hostNavigator.routes().isEmpty());
}

} // namespace
} // namespace wendaro
