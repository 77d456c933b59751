/*
 * Launches real HTTPS servers inside the test process and checks the port they take, the readiness
 * probe, the failure paths and a restart. The helpers supply what launchServer needs: a TLS
 * context from the test identity, and a router whose info route answers the server's own id with a
 * chosen status. A launch succeeds once that answer is 412; otherwise it throws and must give the
 * port back. Launching on port 0 lets the system pick a port, which the test then reads from the
 * server.
 */
#include "hosting/http/api_responses.h"
#include "hosting/http/test_tls_client.h"
#include "hosting/http/test_tls_identity.h"
#include "hosting/server/bind_and_serve.h"
#include "hosting/server/server_launch.h"
#include "hosting/server/server_readiness.h"
#include "support/await_task.h"

#include <gtest/gtest.h>
#include <QTcpServer>

using namespace wendaro;
using namespace wendaro::testing;

namespace {

ServerTlsContext tls()
{
    return ServerTlsContext::fromPem(serverIdentity().privateKeyPem, serverIdentity().certificatePem);
}

// The info route as the readiness probe needs it: 412 for this device's own id.
std::shared_ptr<RequestRouter> infoRouter(int ownIdStatus, int* probes = nullptr)
{
    // The handler keeps the bare counter pointer, so the int has to outlive the server that holds
    // this router.
    auto router = std::make_shared<RequestRouter>();
    router->get(QStringLiteral("/zelcor/remote/info"),
        [ownIdStatus, probes](HttpRequest& request) -> QCoro::Task<HttpResponse> {
            // Counted before the id is compared, so a request with another id, or none, adds to it
            // too.
            if (probes) {
                ++*probes;
            }
            if (request.queryParameter(QStringLiteral("deviceId")) == serverIdentity().fingerprint) {
                co_return jsonResponse(ownIdStatus, QStringLiteral("Self-discovered"));
            }
            co_return jsonResponse(200, QStringLiteral("other"));
        });
    return router;
}

bool portIsFree(quint16 port)
{
    // The listener closes when it goes out of scope, so the check itself does not keep the port.
    QTcpServer probe;
    return probe.listen(QHostAddress::AnyIPv4, port);
}

bool answersOn(quint16 port)
{
    // Any complete response counts, whatever its status; a connection not up within three seconds
    // counts as no answer.
    RawTlsClient client(port);
    if (!client.connect(std::chrono::seconds(3))) {
        return false;
    }
    client.send("GET /zelcor/remote/info HTTP/1.1\r\nHost: a\r\n\r\n");
    return client.readResponse().has_value();
}

} // namespace

TEST(ServerLaunch, PortOutsideTheRangeFallsBackToTheDefault)
{
    // 0 and 65536 are the first values outside the range on either side, while 1 and 65535 are
    // kept. The setting is wider than a port number, so 70000 must be caught before it is
    // narrowed, or it would wrap to 4464.
    for (const auto& [setting, port] : { std::pair { 0, 41288 }, std::pair { -5, 41288 },
             std::pair { 65536, 41288 }, std::pair { 70000, 41288 }, std::pair { 1, 1 },
             std::pair { 65535, 65535 }, std::pair { 8080, 8080 } }) {
        EXPECT_EQ(effectiveServerPort(setting), port) << setting;
    }
}

TEST(ServerLaunch, ProbeUrlNamesTheOwnDevice)
{
    EXPECT_EQ(readinessProbeUrl(41288, QStringLiteral("ab12")).toString(),
        QStringLiteral("https://127.0.0.1:41288/zelcor/remote/info?deviceId=ab12"));
}

TEST(ServerLaunch, StartsWhenTheServerAnswersItsOwnInfoRequest)
{
    int probes = 0;
    const std::shared_ptr<HttpServer> server
        = runTask(launchServer(0, infoRouter(412, &probes), tls(), serverIdentity().fingerprint));
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->isListening());
    // The first 412 ends the probing, so a server that is ready at once is asked only once.
    EXPECT_EQ(probes, 1);
    runVoidTask(server->close());
}

TEST(ServerLaunch, FailsAndFreesThePortWhenTheProbeIsNotAnswered412)
{
    struct Case {
        const char* name;
        int ownIdStatus;
        QString fingerprint;
        QString message;
    };
    // The second case expects a fingerprint that is not the one of the certificate in tls(). Its
    // empty message skips the exact text and the probe count, leaving the prefix, the port and the
    // freed port to check.
    const Case cases[] = {
        { "wrong answer", 200, serverIdentity().fingerprint,
            QStringLiteral("HTTPS server did not become ready: Unexpected HTTPS readiness response: 200") },
        { "another certificate", 412, clientIdentity().fingerprint, {} },
    };
    for (const Case& c : cases) {
        // A free port chosen here, so that the test can look at it afterwards.
        QTcpServer reserve;
        ASSERT_TRUE(reserve.listen(QHostAddress::AnyIPv4, 0));
        // Read before close(), since a closed QTcpServer reports port 0.
        const quint16 port = reserve.serverPort();
        reserve.close();
        int probes = 0;
        try {
            runTask(launchServer(port, infoRouter(c.ownIdStatus, &probes), tls(), c.fingerprint),
                std::chrono::seconds(30));
            ADD_FAILURE() << c.name << ": the start succeeded";
        } catch (const ServerNotReadyError& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("HTTPS server did not become ready: ")))
                << c.name;
            if (!c.message.isEmpty()) {
                EXPECT_EQ(error.message(), c.message);
                // A wrong status is not final: all attempts are spent before the launch gives up.
                EXPECT_EQ(probes, kReadinessAttempts);
            }
            EXPECT_EQ(error.url().port(), port);
        }
        EXPECT_TRUE(portIsFree(port)) << c.name;
    }
}

TEST(ServerLaunch, BindFailureNamesThePort)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::AnyIPv4, 0));
    try {
        bindAndServe(occupant.serverPort(), infoRouter(412), tls());
        ADD_FAILURE() << "bound a port in use";
    } catch (const ServerBindError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what())
                        .startsWith(QStringLiteral("Could not listen on port ")
                            + QString::number(occupant.serverPort())));
    }
}

TEST(ServerLaunch, RestartMovesTheServerToAnotherPort)
{
    const std::shared_ptr<HttpServer> first
        = runTask(launchServer(0, infoRouter(412), tls(), serverIdentity().fingerprint));
    // Saved while the server runs, because port() is 0 after the close, as checked below.
    const quint16 oldPort = first->port();
    ASSERT_TRUE(answersOn(oldPort));

    runVoidTask(first->close());
    const std::shared_ptr<HttpServer> second
        = runTask(launchServer(0, infoRouter(412), tls(), serverIdentity().fingerprint));
    EXPECT_NE(second->port(), oldPort);
    EXPECT_TRUE(answersOn(second->port()));
    EXPECT_FALSE(answersOn(oldPort));
    EXPECT_EQ(first->port(), 0);
    runVoidTask(second->close());

    // A restart on the same port works at once.
    const std::shared_ptr<HttpServer> third
        = runTask(launchServer(oldPort, infoRouter(412), tls(), serverIdentity().fingerprint));
    EXPECT_EQ(third->port(), oldPort);
    runVoidTask(third->close());
}

TEST(ServerLaunch, TlsContextRefusesTextsThatAreNotPem)
{
    // One half is broken at a time while the other stays valid, so either bad text alone must be
    // enough to throw.
    EXPECT_THROW(ServerTlsContext::fromPem("not a key", serverIdentity().certificatePem), TlsContextError);
    EXPECT_THROW(
        ServerTlsContext::fromPem(serverIdentity().privateKeyPem, "not a certificate"), TlsContextError);
}
