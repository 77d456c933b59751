/*
 * Exercises the host's attachable parts (nearby devices, pair request page, window, advertising)
 * in the state where nothing is attached to them. The first test calls them straight through a
 * bare provider container and expects empty answers and no effect. The second takes a running
 * server, attaches null to three of them, and sends real requests to see what a peer is told. It
 * then attaches discovery alone, so that a pair request gets past the discovery check and runs
 * into its time limit.
 */
#include "hosting/routes/host_nearby_devices.h"
#include "hosting/routes/host_pair_request_page.h"
#include "hosting/routes/host_window.h"
#include "hosting/server/server_advertising.h"
#include "hosting/server/server_test_fixture.h"

#include <gtest/gtest.h>

using namespace wendaro;
using namespace wendaro::testing;

namespace {

// Advertising as a test sees it: the ports it was started on and the stops.
class RecordingAdvertising final : public ServerAdvertising {
public:
    void startAdvertisingAndBrowsing(quint16 port) override { calls.append(QString::number(port)); }
    QCoro::Task<void> stopAdvertisingAndBrowsing() override
    {
        calls.append(QStringLiteral("stop"));
        // co_return makes this a coroutine, so calling it yields the task the interface asks for
        // although nothing is awaited.
        co_return;
    }
    QStringList calls;
};

} // namespace

TEST(HostAttachments, NothingAttachedListsFindsRecordsShowsAndAdvertisesNothing)
{
    ProviderContainer container;
    AttachedHostNearbyDevices& nearby = container.read(hostNearbyDevicesProvider);
    EXPECT_FALSE(nearby.isDiscoverable());
    EXPECT_FALSE(nearby.nearbyDeviceAt(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(runTask(nearby.requestDevice(QStringLiteral("127.0.0.1"), 41288, std::nullopt)));
    // The calls without a result, here and below, are checked only by coming back: with nothing
    // attached they must neither fail nor wait.
    nearby.recordDevice(Device {});

    AttachedPairRequestPage& page = container.read(hostPairRequestPageProvider);
    EXPECT_FALSE(page.canShowPairRequestPage());
    runVoidTask(page.showPairRequestPage(pendingPairRequest(FavoriteDevice {})));

    container.read(hostWindowProvider).showAppWindow();
    container.read(hostWindowProvider).bringWindowForward();
    container.read(serverAdvertisingProvider).startAdvertisingAndBrowsing(41288);
    runVoidTask(container.read(serverAdvertisingProvider).stopAdvertisingAndBrowsing());
}

// Without discovery attached the device routes answer nobody; without a page attached a
// pair request is declined once its time is up, never approved on the person's behalf.
TEST(HostAttachments, UnattachedTheDeviceRoutesRefuseAndAPairRequestIsDeclined)
{
    ServerFixture fixture;
    // Nobody answers in this test, so the pair request near its end lasts as long as this limit.
    fixture.pairAnswerTimeout = std::chrono::milliseconds(50);
    fixture.container().read(hostNearbyDevicesProvider).attach(nullptr);
    fixture.container().read(hostPairRequestPageProvider).attach(nullptr);
    fixture.container().read(hostWindowProvider).attach(nullptr);
    const auto advertising = std::make_shared<RecordingAdvertising>();
    fixture.container().read(serverAdvertisingProvider).attach(advertising);
    const quint16 port = fixture.start();
    ASSERT_GT(port, 0);

    for (const auto& [method, route, body] : {
             std::tuple { "GET", QStringLiteral("/zelcor/remote/info"), QByteArray() },
             std::tuple { "POST", QStringLiteral("/zelcor/remote/hello"), registerJson(serverIdentity()) },
             std::tuple { "POST", QStringLiteral("/zelcor/remote/pair"), pairJson(clientIdentity()) },
         }) {
        SCOPED_TRACE(route.toStdString());
        const PeerAnswer answer = peerRequest(method, port, route, body, &clientIdentity());
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(answer.message(), QStringLiteral("Not available"));
    }
    // The refusal of /hello has to come before the caller is recorded, not merely replace the
    // answer.
    EXPECT_TRUE(fixture.recorded.isEmpty());

    // Discoverable, but nobody can be asked.
    fixture.now += std::chrono::seconds(10); // keeps the pair limiter out of the way
    fixture.container()
        .read(hostNearbyDevicesProvider)
        .attach(std::make_shared<ScriptedHostDiscovery>(std::make_shared<HostDiscoveryScript>()));
    const PeerAnswer pair = peerRequest(
        "POST", port, QStringLiteral("/zelcor/remote/pair"), pairJson(clientIdentity()), &clientIdentity());
    EXPECT_EQ(pair.status, 403);
    EXPECT_EQ(pair.message(), QStringLiteral("Pairing request declined"));

    runVoidTask(fixture.server().stopServer());
    // Comparing the whole list also rules out a second start or stop, and shows that the port
    // advertised is the one start() returned.
    EXPECT_EQ(advertising->calls, (QStringList { QString::number(port), QStringLiteral("stop") }));
}
