/*
 * Runs the client side of pairing against a fake host and checks what is sent, stored and shown. A
 * test sets the host's answer, calls sendPairRequest and compares the returned device with the
 * favorites store and the notices. An approval fills in the host's pair id and leaves the rest of
 * an existing entry as it is in the store. A failure returns nothing, and a device that cannot be
 * reached is looked up once more through the discovery hooks before it is dropped.
 */
#include "core/paired/favorite_devices_notifier.h"
#include "core/persistence/store_test_support.h"
#include "core/records/pair_dto.h"
#include "discovery/pairing/client_pairing_service.h"
#include "discovery/pairing/pairing_client_fixture.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Builds the JSON of an approving host, with the fingerprint in upper case whatever the caller
// passes. The texts are inserted without escaping, so they must not contain quotes or backslashes.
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
        // Waits for the save to finish, so the entry is in place before a test sends its request.
        runVoidTask(fixture.container().read(favoriteDevicesProvider).dispatch(save));
    }

    PairingClientFixture fixture;
};

TEST_F(ClientPairingTest, ApprovedRequestStoresTheHostsPairIdKeepingTheExistingEntry)
{
    FavoriteDevice existing = fixture.favorite();
    // The id and alias differ from what the host reports and the pair id is empty, so the checks
    // can tell kept values from ones taken from the answer.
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
    // The question names the device by its own alias, Host, while the notices use the name the
    // user gave it, Office.
    EXPECT_EQ(fixture.confirmations, QStringList { "Host" });
    EXPECT_EQ(
        fixture.notices, (QStringList { "ok: Pairing request sent to Office", "ok: Paired with Office" }));
    EXPECT_TRUE(fixture.logContains(QStringLiteral("[TCP] Sending /PAIR to Host, 127.0.0.1")));

    // What went out: this device with its server stopped, and the entry's own id.
    ASSERT_EQ(fixture.host.requests.size(), 1);
    EXPECT_EQ(fixture.host.requests[0].path(), "/zelcor/remote/pair");
    const PairDto sent = fromJsonText<PairDto>(fixture.host.requests[0].body);
    // The two ids cross: the entry's id goes out as the pair id, and the one that comes back in
    // the answer is stored as the entry's pairId.
    EXPECT_EQ(sent.pairId, QStringLiteral("kept-id"));
    EXPECT_EQ(sent.info.fingerprint, clientSideIdentity().certificateHash);
    EXPECT_EQ(sent.info.port, -1);
    EXPECT_EQ(sent.info.alias, QStringLiteral("-"));
    EXPECT_EQ(sent.info.version, QStringLiteral("L10"));
}

TEST_F(ClientPairingTest, AnApprovalKeepsWhatAHelloAndAnEditChangedDuringTheExchange)
{
    FavoriteDevice existing = fixture.favorite();
    existing.id = QStringLiteral("kept-id");
    existing.pairId.reset();
    store(existing);
    fixture.host.answer = answerWith(200, pairAnswer(hostSideIdentity().certificateHash));
    // The host accepts the request but keeps its answer back until answerHanging is called.
    fixture.host.answer.hang = true;
    FavoriteDevicesNotifier& devices = fixture.container().read(favoriteDevicesProvider);

    auto pairing = service().sendPairRequest(fixture.device(), false);
    // Once the host has the request, the changes below are certain to fall within the exchange.
    ASSERT_TRUE(spinUntil([&] { return fixture.host.requests.size() == 1; }));
    std::optional<FavoriteDevice> paired;
    {
        // While the host user decides, the host says hello from a new address and the person
        // edits it here; those writes are still under way when the answer comes.
        HeldFileWrites held;
        const QString fingerprint = existing.fingerprint;
        auto hello = devices.dispatch(UpdateFavoriteAddressAction {
            fingerprint, QStringLiteral("Host 2"), QStringLiteral("10.0.0.9"), 41300 });
        auto edit = devices.dispatch(
            EditFavoriteDeviceAction { fingerprint, QStringLiteral("Desk"), true, false, true });
        fixture.host.answerHanging();
        // Time for the answer to reach the pairing, which then waits for the writes before it;
        // an answer that came later would come after them all the same.
        spinUntil([] { return false; }, std::chrono::milliseconds(200));
        // The writes must be let go before any of the tasks is waited for, since all three depend
        // on them.
        held.release();
        runVoidTask(std::move(hello));
        runVoidTask(std::move(edit));
        paired = runTask(std::move(pairing));
    }
    ASSERT_TRUE(paired);
    // The pair id comes from the answer, the alias, address and port from the hello, and the
    // remaining fields from the edit. Saving a copy of the entry read before the exchange would
    // undo the last two groups.
    const FavoriteDevice expected = existing.with(&FavoriteDevice::pairId, QStringLiteral("host-side-id"))
                                        .with(&FavoriteDevice::alias, QStringLiteral("Host 2"))
                                        .with(&FavoriteDevice::ip, QStringLiteral("10.0.0.9"))
                                        .with(&FavoriteDevice::port, 41300)
                                        .with(&FavoriteDevice::editedAlias, QStringLiteral("Desk"))
                                        .with(&FavoriteDevice::allowWrite, false)
                                        .with(&FavoriteDevice::hideDevice, true);
    EXPECT_EQ(*paired, expected);
    EXPECT_EQ(stored(), QList<FavoriteDevice> { expected });
    EXPECT_EQ(fixture.notices.last(), QStringLiteral("ok: Paired with Desk"));
}

TEST_F(ClientPairingTest, EveryFailureIsToldAndStoresNothing)
{
    struct Case {
        int status;
        QByteArray body;
        QString notice;
    };
    // A 403 counts as declined only with the matching error body; with a certificate message it is
    // reported by number, like 401 and 500. A 429 is shown as an ok notice but still gives no
    // paired device. A 200 is not enough by itself: the fingerprint in the answer must belong to
    // the host's certificate, and the body must parse.
    const Case cases[] = {
        { 403, apiError("declined", "Pairing request declined"), "error: Host: Pairing request declined" },
        // A certificate fault is no one's refusal, whichever status the host gives it.
        { 401, "{\"message\":\"Certificate does not match\"}",
            "error: Host: Pairing failed with error #401" },
        { 403, "{\"message\":\"Certificate does not match\"}",
            "error: Host: Pairing failed with error #403" },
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
        // Index 0 holds the notice that the request was sent, so the outcome is at 1. If it is
        // missing, value gives an empty text and the comparison fails without reading out of
        // range.
        EXPECT_EQ(fixture.notices.value(1), item.notice) << item.status;
    }
    // The second argument was false in every case, so the user was never asked.
    EXPECT_TRUE(fixture.confirmations.isEmpty());
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(ClientPairingTest, UnreachableDeviceIsRecheckedAndDroppedWhenGone)
{
    Device gone = fixture.device();
    {
        // The server exists only to obtain a port number; it is gone at the end of this block,
        // leaving nothing listening there.
        FakePeerServer closed(hostSideIdentity());
        gone.port = closed.port();
    }
    QStringList removed;
    fixture.pairingHooks->removeNearbyDevice = [&](const QString& ip) { removed.append(ip); };
    std::optional<Device> answer;
    // The recheck returns whatever answer holds at that moment, so the test can change the outcome
    // between the two requests.
    fixture.discoveryHooks->requestDevice
        = [&](QString, int, std::optional<QString> fingerprint) -> QCoro::Task<std::optional<Device>> {
        // The lookup has to carry the fingerprint, so that another device at the same address is
        // not taken for this one.
        EXPECT_EQ(fingerprint, hostSideIdentity().certificateHash);
        co_return answer;
    };
    // The recheck finds nothing, so the device is removed from the nearby list and reported as
    // offline.
    EXPECT_FALSE(runTask(service().sendPairRequest(gone, false)));
    EXPECT_EQ(removed, QStringList { "127.0.0.1" });
    EXPECT_EQ(fixture.notices.last(), QStringLiteral("error: Host is offline"));

    // Now the recheck finds the device: pairing still fails, but with a different notice and
    // without a second removal.
    answer = gone;
    EXPECT_FALSE(runTask(service().sendPairRequest(gone, false)));
    EXPECT_EQ(fixture.notices.last(), QStringLiteral("error: Could not pair with Host"));
    EXPECT_EQ(removed.size(), 1);
}

TEST_F(ClientPairingTest, ACertificateOtherThanThePinnedOneIsToldApartFromAnOfflineDevice)
{
    QStringList removed;
    fixture.pairingHooks->removeNearbyDevice = [&](const QString& ip) { removed.append(ip); };
    // Counts lookups instead of judging them; returning nothing would get the device removed if a
    // recheck did happen.
    int rechecks = 0;
    fixture.discoveryHooks->requestDevice
        = [&](QString, int, std::optional<QString>) -> QCoro::Task<std::optional<Device>> {
        ++rechecks;
        co_return std::nullopt;
    };
    // The host answers with its own certificate; the device was found with another one, or
    // with a fingerprint that names no certificate at all.
    for (const QString& pinned :
        { strangerIdentity().certificateHash, QStringLiteral("not-a-fingerprint") }) {
        fixture.notices.clear();
        Device device = fixture.device();
        device.fingerprint = pinned;
        EXPECT_FALSE(runTask(service().sendPairRequest(device, false))) << qPrintable(pinned);
        EXPECT_EQ(fixture.notices.last(), QStringLiteral("error: Pairing fingerprint mismatch"))
            << qPrintable(pinned);
    }
    // A mismatch proves that something answered at the address, so the device is neither looked up
    // again nor removed, unlike one that is offline.
    EXPECT_EQ(rechecks, 0) << "the device answered: nothing to recheck";
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(ClientPairingTest, DismissedConfirmationSendsAndShowsNothing)
{
    fixture.confirmAnswer = false;
    EXPECT_FALSE(runTask(service().sendPairRequest(fixture.device(), true)));
    // The question comes before any network traffic: after a no, not even a connection has been
    // opened.
    EXPECT_EQ(fixture.host.connections, 0);
    EXPECT_TRUE(fixture.notices.isEmpty());
}

} // namespace
} // namespace wendaro
