#include "core/paired/favorite_devices_notifier.h"
#include "core/records/pair_dto.h"
#include "discovery/pairing/client_address_probe.h"
#include "discovery/pairing/client_open_paired_device.h"
#include "discovery/pairing/client_pairing_service.h"
#include "discovery/pairing/pairing_client_fixture.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace wendaro::testing;

QByteArray pairAnswer(const QString& fingerprint, const QString& pairId = QStringLiteral("host-side-id"))
{
    return "{\"info\":{\"alias\":\"Host\",\"deviceModel\":null,\"deviceType\":\"linux\",\"fingerprint\":\""
        + fingerprint.toUpper().toUtf8() + "\",\"port\":41288,\"version\":\"L10\"},\"pairId\":\""
        + pairId.toUtf8() + "\"}";
}

struct ClientPairingTest : ::testing::Test {
    PairingService& service() { return fixture.container().read(pairingServiceProvider); }
    QList<FavoriteDevice> stored() { return fixture.container().read(favoriteDevicesProvider).state(); }
    void store(const FavoriteDevice& device)
    {
        const FavoriteDeviceAction save = SaveFavoriteDeviceAction { device };
        runVoidTask(fixture.container().read(favoriteDevicesProvider).dispatch(save));
    }

    PairingClientFixture fixture;
};

TEST_F(ClientPairingTest, ApprovedRequestStoresTheHostsPairIdKeepingTheExistingEntry)
{
    FavoriteDevice existing = fixture.favorite();
    existing.id = QStringLiteral("kept-id");
    existing.alias = QStringLiteral("Old Name");
    existing.pairId.reset();
    store(existing);
    fixture.host.answer = answerWith(200, pairAnswer(hostSideIdentity().certificateHash));

    const std::optional<FavoriteDevice> paired = runTask(service().sendPairRequest(fixture.device(), true));
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->pairId, QStringLiteral("host-side-id"));
    EXPECT_EQ(paired->id, QStringLiteral("kept-id"));
    EXPECT_EQ(paired->alias, QStringLiteral("Old Name"));
    EXPECT_EQ(paired->editedAlias, QStringLiteral("Office"));
    EXPECT_EQ(stored(), QList<FavoriteDevice> { *paired });
    EXPECT_EQ(fixture.confirmations, QStringList { "Host" });
    EXPECT_EQ(
        fixture.notices, (QStringList { "ok: Pairing request sent to Office", "ok: Paired with Office" }));
    EXPECT_TRUE(fixture.logContains(QStringLiteral("[TCP] Sending /PAIR to Host, 127.0.0.1")));

    // What went out: this device with its server stopped, and the entry's own id.
    ASSERT_EQ(fixture.host.requests.size(), 1);
    EXPECT_EQ(fixture.host.requests[0].path(), "/zelcor/remote/pair");
    const PairDto sent = fromJsonText<PairDto>(fixture.host.requests[0].body);
    EXPECT_EQ(sent.pairId, QStringLiteral("kept-id"));
    EXPECT_EQ(sent.info.fingerprint, clientSideIdentity().certificateHash);
    EXPECT_EQ(sent.info.port, -1);
    EXPECT_EQ(sent.info.alias, QStringLiteral("-"));
    EXPECT_EQ(sent.info.version, QStringLiteral("L10"));
}

TEST_F(ClientPairingTest, EveryFailureIsToldAndStoresNothing)
{
    struct Case {
        int status;
        QByteArray body;
        QString notice;
    };
    const Case cases[] = {
        { 403, apiError("declined", "Pairing request declined"), "error: Host: Pairing request declined" },
        { 409, "", "error: Host: Another request is in progress" },
        { 429, "", "ok: Waiting for approval on Host" },
        { 500, "", "error: Host: Pairing failed with error #500" },
        { 200, pairAnswer(strangerIdentity().certificateHash),
            "error: Host: Pairing failed (invalid response)" },
        { 200, "{\"info\":1}", "error: Host: Pairing failed (invalid response)" },
    };
    for (const Case& item : cases) {
        fixture.notices.clear();
        fixture.host.answer = answerWith(item.status, item.body);
        EXPECT_FALSE(runTask(service().sendPairRequest(fixture.device(), false))) << item.status;
        EXPECT_EQ(fixture.notices.value(1), item.notice) << item.status;
    }
    EXPECT_TRUE(fixture.confirmations.isEmpty());
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(ClientPairingTest, UnreachableDeviceIsRecheckedAndDroppedWhenGone)
{
    Device gone = fixture.device();
    {
        FakePeerServer closed(hostSideIdentity());
        gone.port = closed.port();
    }
    QStringList removed;
    fixture.pairingHooks->removeNearbyDevice = [&](const QString& ip) { removed.append(ip); };
    std::optional<Device> answer;
    fixture.discoveryHooks->requestDevice
        = [&](QString, int, std::optional<QString> fingerprint) -> QCoro::Task<std::optional<Device>> {
        EXPECT_EQ(fingerprint, hostSideIdentity().certificateHash);
        co_return answer;
    };
    EXPECT_FALSE(runTask(service().sendPairRequest(gone, false)));
    EXPECT_EQ(removed, QStringList { "127.0.0.1" });
    EXPECT_EQ(fixture.notices.last(), QStringLiteral("error: Host is offline"));

    answer = gone;
    EXPECT_FALSE(runTask(service().sendPairRequest(gone, false)));
    EXPECT_EQ(fixture.notices.last(), QStringLiteral("error: Could not pair with Host"));
    EXPECT_EQ(removed.size(), 1);
}

TEST_F(ClientPairingTest, DismissedConfirmationSendsAndShowsNothing)
{
    fixture.confirmAnswer = false;
    EXPECT_FALSE(runTask(service().sendPairRequest(fixture.device(), true)));
    EXPECT_EQ(fixture.host.connections, 0);
    EXPECT_TRUE(fixture.notices.isEmpty());
}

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

TEST_F(ClientPairingTest, AddressProbeClosesAndPairsOrMarksTheDialogFailed)
{
    std::optional<Device> found;
    QStringList probed;
    fixture.pairingHooks->probeInfo = [&](QString ip, int port) -> QCoro::Task<std::optional<Device>> {
        probed.append(ip + QLatin1Char(':') + QString::number(port));
        co_return found;
    };
    auto dialog = std::make_shared<AddressProbeDialog>();
    bool mounted = true;
    int closed = 0;
    dialog->isMounted = [&] { return mounted; };
    dialog->close = [&] { ++closed; };

    runVoidTask(submitAddressProbe(fixture.container(), dialog, ""));
    EXPECT_TRUE(probed.isEmpty());
    runVoidTask(submitAddressProbe(fixture.container(), dialog, "10.1.2.3:5000"));
    EXPECT_EQ(probed, QStringList { "10.1.2.3:5000" });
    EXPECT_FALSE(dialog->busy);
    EXPECT_TRUE(dialog->failed);

    found = fixture.device();
    fixture.host.answer = answerWith(200, pairAnswer(hostSideIdentity().certificateHash));
    runVoidTask(submitAddressProbe(fixture.container(), dialog, "127.0.0.1"));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(fixture.confirmations, QStringList { "Host" });
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(ClientPairingTest, OpeningADeviceShowsRefusalsAndAlwaysFreesItsCard)
{
    store(fixture.favorite());
    auto tab = std::make_shared<BrowseTabContext>();
    QStringList errors;
    QList<BrowseSession> pushed;
    tab->isMounted = [] { return true; };
    tab->showError = [&](const QString& text) { errors.append(text); };
    tab->pushFileBrowser = [&](BrowseSession session) -> QCoro::Task<void> {
        EXPECT_TRUE(tab->busyKeys.contains(hostSideIdentity().certificateHash));
        pushed.append(session);
        co_return;
    };
    const BrowseDeviceCard card { fixture.favorite(), fixture.device(), true };

    fixture.host.answer = answerWith(403, apiError("read-not-allowed", "Read not allowed"));
    runVoidTask(openPairedDevice(fixture.container(), tab, card));
    EXPECT_EQ(errors, QStringList { "Browsing is disabled on Office." });
    EXPECT_TRUE(pushed.isEmpty());
    EXPECT_TRUE(tab->busyKeys.isEmpty());

    fixture.host.answer
        = answerWith(200, R"({"roots":[{"id":"r","name":"Docs"}],"canWrite":false,"deletesUseTrash":true})");
    runVoidTask(openPairedDevice(fixture.container(), tab, card));
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_EQ(pushed[0].roots.size(), 1);
    EXPECT_FALSE(pushed[0].canWrite);
    EXPECT_TRUE(pushed[0].deletesUseTrash);
    EXPECT_EQ(pushed[0].source->displayName(), QStringLiteral("Office"));
    EXPECT_TRUE(tab->busyKeys.isEmpty());

    // A card already being opened is left alone.
    tab->busyKeys.insert(hostSideIdentity().certificateHash);
    runVoidTask(openPairedDevice(fixture.container(), tab, card));
    EXPECT_EQ(pushed.size(), 1);

    // An unpaired card only asks for a pairing, confirmed first.
    tab->busyKeys.clear();
    fixture.confirmAnswer = false;
    runVoidTask(openPairedDevice(
        fixture.container(), tab, BrowseDeviceCard { fixture.favorite(), fixture.device(), false }));
    EXPECT_EQ(fixture.confirmations, QStringList { "Host" });
    EXPECT_EQ(pushed.size(), 1);
}

} // namespace
} // namespace wendaro
