/*
 * Drives the server notifier through ServerFixture, covering start, restart and stop, and then
 * asks the running server for routes as a peer would. The notifier's state is an optional that is
 * empty before a start, after a stop and after a failed start. CheckedRoutes takes the place of
 * the files API; its factory also hands the object to the test, which reads the cancel count from
 * it. Several tests use fixed ports, so those must be free on the machine.
 */
#include "core/logging/logger.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/records/register_dto.h"
#include "hosting/checks/pairing_check.h"
#include "hosting/http/api_responses.h"
#include "hosting/http/request_limits.h"
#include "hosting/http/test_tls_client.h"
#include "hosting/server/server_test_fixture.h"

#include <gtest/gtest.h>
#include <QTcpServer>
#include <stdexcept>

using namespace wendaro;
using namespace wendaro::testing;

namespace {

bool portIsFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::AnyIPv4, port);
}

// A files API stand-in with the check order of a GET route, and a route that fails.
class CheckedRoutes final : public FilesApiRoutes {
public:
    explicit CheckedRoutes(ServerContext context)
        : m_context(std::move(context))
    {
    }

    void registerFilesRoutes(RequestRouter& router) override
    {
        // The handler holds a bare this, so the object must live as long as the router can call
        // it. The tests declare their shared pointer before the fixture, so it is released after
        // the fixture is gone.
        router.get(QStringLiteral("/zelcor/remote/wendaro/roots"),
            [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                // The length comes first, so an overlong address gets 414 even when its pairId
                // belongs to no device.
                if (isUriTooLong(request)) {
                    co_return uriTooLongResponse();
                }
                // The result holds either the refusal to send back or the paired device. With the
                // refusal returned here, std::get below always finds the device.
                PairingCheckResult pairing = checkPairingForRead(m_context.container(), request);
                if (auto* refusal = std::get_if<HttpResponse>(&pairing)) {
                    co_return *refusal;
                }
                co_return jsonResponse(200, std::get<FavoriteDevice>(pairing).id);
            });
        router.get(
            QStringLiteral("/zelcor/remote/wendaro/fails"), [](HttpRequest&) -> QCoro::Task<HttpResponse> {
                throw std::runtime_error("handler failure");
                // Never reached, but a co_return in the body is what makes this lambda a
                // coroutine. Without it the exception would leave the plain call instead of the
                // awaited task.
                co_return HttpResponse();
            });
    }
    QCoro::Task<void> cancelAllUploadSessions() override
    {
        ++canceled;
        co_return;
    }

    int canceled = 0;

private:
    ServerContext m_context;
};

FilesApiFactory checkedRoutes(std::shared_ptr<CheckedRoutes>* made)
{
    // The factory writes through this pointer whenever it is called, so the test's variable has to
    // outlive the fixture.
    return [made](ServerContext context) {
        *made = std::make_shared<CheckedRoutes>(std::move(context));
        return *made;
    };
}

} // namespace

TEST(ServerNotifier, StartsOnTheSettingsAndAnswersItsOwnProbe)
{
    ServerFixture fixture;
    QStringList logged;
    // The sink appends to a local list, so it is taken off right after the start, before an
    // assertion can leave the test early.
    setLogSink([&](const QString& line) { logged.append(line); });

    EXPECT_FALSE(fixture.server().state().has_value());
    const OptionalServerState state = runTask(fixture.server().startServer());
    setLogSink({});
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->port, 41288);
    EXPECT_FALSE(state->alias.isEmpty()); // the computer's name or "My Device"
    EXPECT_EQ(fixture.server().state(), state);
    EXPECT_TRUE(
        logged.join(QLatin1Char('\n')).contains(QStringLiteral("Server started. (Port: 41288, HTTPS only)")));
    EXPECT_EQ(peerRequest("GET", 41288,
                  QStringLiteral("/zelcor/remote/info?deviceId=") + serverIdentity().fingerprint)
                  .status,
        412);

    // A second start changes nothing.
    EXPECT_FALSE(runTask(fixture.server().startServerWith(QStringLiteral("Other"), 41300)).has_value());
    // The empty result above means that nothing was started, not that the server is down: the
    // first start's state stays in place.
    EXPECT_EQ(fixture.server().state()->alias, state->alias);
    EXPECT_TRUE(portIsFree(41300));
}

// Binds the default port, which other tests running side by side may hold; kept off until
// each test gets a network namespace of its own.
TEST(ServerNotifier, BlankNameAndOutOfRangePortFallBack)
{
    ServerFixture fixture;
    // A name of spaces alone counts as blank, and 70000 lies above 65535. The state reports the
    // values in use, not those asked for.
    const OptionalServerState state = runTask(fixture.server().startServerWith(QStringLiteral("   "), 70000));
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->port, 41288);
    EXPECT_EQ(state->alias, defaultDeviceName());
    EXPECT_FALSE(state->alias.isEmpty());
}

TEST(ServerNotifier, RestartsOnAPortChangeAndStopsCleanly)
{
    std::shared_ptr<CheckedRoutes> files;
    ServerFixture fixture({}, checkedRoutes(&files));
    fixture.start(QStringLiteral("First"), 41290);
    // This connection sends no request and stays open across the restart, so the restart cannot
    // count on its peer to hang up.
    RawTlsClient open(41290);
    ASSERT_TRUE(open.connect());

    const OptionalServerState moved
        = runTask(fixture.server().restartServerWith(QStringLiteral("Second"), 41291));
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->port, 41291);
    EXPECT_TRUE(open.waitClosed()); // the forced close ended the open connection
    EXPECT_TRUE(portIsFree(41290));
    const PeerAnswer info = peerRequest("GET", 41291, QStringLiteral("/zelcor/remote/info"));
    EXPECT_EQ(fromJsonText<RegisterDto>(info.body).alias, QStringLiteral("Second"));
    EXPECT_EQ(fromJsonText<RegisterDto>(info.body).port, 41291);
    // Read before the stop below, so the count covers only the start and the restart.
    EXPECT_EQ(files->canceled, 1);

    runVoidTask(fixture.server().stopServer());
    EXPECT_FALSE(fixture.server().state().has_value());
    EXPECT_TRUE(portIsFree(41291));
    runVoidTask(fixture.server().stopServer()); // stopping a stopped server is fine
    EXPECT_FALSE(fixture.server().state().has_value());
}

TEST(ServerNotifier, StartFailsWhenThePortIsTaken)
{
    ServerFixture fixture;
    QTcpServer squatter;
    // Held until the test ends, so the port is still taken when the notifier tries to bind it.
    ASSERT_TRUE(squatter.listen(QHostAddress::AnyIPv4, 41295));
    EXPECT_ANY_THROW(runTask(fixture.server().startServerWith(QStringLiteral("Host"), 41295)));
    EXPECT_FALSE(fixture.server().state().has_value());
}

TEST(ServerNotifier, RateLimitBucketsSurviveARestart)
{
    ServerFixture fixture;
    const quint16 port = fixture.start();
    QByteArray refused = pairJson(clientIdentity());
    refused.replace("\"L10\"", "\"M10\"");
    for (int i = 0; i < 10; ++i) {
        peerRequest("POST", port, QStringLiteral("/zelcor/remote/pair"), refused);
    }
    // The ten requests above use up the allowance and the eleventh is turned away. Without this
    // check, the 429 after the restart would prove nothing about the restart.
    ASSERT_EQ(peerRequest("POST", port, QStringLiteral("/zelcor/remote/pair"), refused).status, 429);
    ASSERT_TRUE(runTask(fixture.server().restartServer()).has_value());
    // Had the restart emptied the buckets, this request would be the first of a new ten and not
    // get 429.
    EXPECT_EQ(peerRequest("POST", port, QStringLiteral("/zelcor/remote/pair"), refused).status, 429);
}

TEST(ServerRoutes, RouterAnswersOfARunningServer)
{
    std::shared_ptr<CheckedRoutes> files;
    ServerFixture fixture({}, checkedRoutes(&files));
    const quint16 port = fixture.start();

    const PeerAnswer missing = peerRequest("GET", port, QStringLiteral("/zelcor/remote/nothing"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, QByteArray("Route not found"));
    // HEAD gets 404 on these three routes, while on the info route it gets the status without a
    // body.
    for (const QString& route : { QStringLiteral("/zelcor/remote/hello"),
             QStringLiteral("/zelcor/remote/pair"), QStringLiteral("/zelcor/remote/show") }) {
        EXPECT_EQ(peerRequest("HEAD", port, route).status, 404) << route.toStdString();
    }
    const PeerAnswer head = peerRequest("HEAD", port, QStringLiteral("/zelcor/remote/info"));
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());

    // The handler's exception must end as a 500 for this one request and not reach the server's
    // loop.
    EXPECT_EQ(peerRequest("GET", port, QStringLiteral("/zelcor/remote/wendaro/fails")).status, 500);
    EXPECT_EQ(peerRequest("GET", port, QStringLiteral("/zelcor/remote/info")).status, 200); // still serving

    // The test pairs no device, so getting 414 and not 401 shows that the length is checked before
    // the pairing.
    const QString longPairId = QString(9000, QLatin1Char('a'));
    const PeerAnswer tooLong
        = peerRequest("GET", port, QStringLiteral("/zelcor/remote/wendaro/roots?pairId=") + longPairId);
    EXPECT_EQ(tooLong.status, 414);
    EXPECT_EQ(tooLong.field(QStringLiteral("message")).toString(), QStringLiteral("Request URI too long"));
}

TEST(ServerRoutes, APairIdCountsOnlyWithItsDevicesCertificate)
{
    std::shared_ptr<CheckedRoutes> files;
    ServerFixture fixture({}, checkedRoutes(&files));
    FavoriteDevice paired;
    paired.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    paired.fingerprint = clientIdentity().fingerprint.toUpper(); // compared without regard to case
    paired.ip = QStringLiteral("127.0.0.1");
    paired.port = 5000;
    paired.alias = QStringLiteral("Phone");
    // Requests do not present this value: the pairId in the address below carries paired.id.
    paired.pairId = QStringLiteral("peer-id");
    runVoidTask(
        fixture.container().read(favoriteDevicesProvider).dispatch(SaveFavoriteDeviceAction { paired }));
    const quint16 port = fixture.start();
    const QString roots = QStringLiteral("/zelcor/remote/wendaro/roots?pairId=") + paired.id;

    const PeerAnswer own = peerRequest("GET", port, roots, {}, &clientIdentity());
    EXPECT_EQ(own.status, 200);
    // The null pointer stands for a peer without a client certificate. It needs the cast because a
    // braced list in a range-for must have elements of one type.
    for (const TestTlsIdentity* presented :
        { &otherClientIdentity(), static_cast<const TestTlsIdentity*>(nullptr) }) {
        const PeerAnswer answer = peerRequest("GET", port, roots, {}, presented);
        // The id in the address is right both times, so knowing it is not enough. A wrong
        // certificate and a missing one get the same answer.
        EXPECT_EQ(answer.status, 401);
        EXPECT_EQ(answer.field(QStringLiteral("code")).toString(), QStringLiteral("unpaired"));
        EXPECT_EQ(answer.field(QStringLiteral("message")).toString(), QStringLiteral("Unpaired devices"));
    }
}
