/*
 * Test base that runs an HTTPS server with the test routes and hands out raw TLS clients connected
 * to it. A test calls startServer() first, since connectedClient() takes the port from the running
 * server. The route state is shared between the fixture and the routes, which lets a test see what
 * a handler did and steer it.
 */
#pragma once

#include "hosting/http/http_server.h"
#include "hosting/http/request_router.h"
#include "support/await_task.h"
#include "test_routes.h"
#include "test_tls_client.h"

#include <gtest/gtest.h>
#include <memory>

namespace wendaro::testing {

inline ServerTlsContext testServerTls()
{
    return ServerTlsContext::fromPem(serverIdentity().privateKeyPem, serverIdentity().certificatePem);
}

// A server on 127.0.0.1 with the test routes.
class HttpServerFixture : public ::testing::Test {
protected:
    void startServer(HttpServerLimits limits = {})
    {
        m_state = std::make_shared<TestRouteState>();
        // Port 0 lets the system choose a free port, which port() then reports.
        m_server = HttpServer::listen(QHostAddress(QHostAddress::LocalHost), 0,
            RequestRouter::handlerOf(makeTestRouter(m_state)), testServerTls(), limits);
        ASSERT_GT(m_server->port(), 0);
    }

    void TearDown() override
    {
        // Null if a test never started the server or has already let go of it.
        if (m_server) {
            runVoidTask(m_server->close());
        }
        if (m_state) {
            // A handler held in the slow route outlives the close of its connection. It is
            // released and awaited here, so that it does not run on past its test.
            m_state->releaseSlow = true;
            spinUntil([this] { return !m_state->slowStarted || m_state->slowFinished; });
        }
    }

    // A null identity connects without a client certificate.
    std::unique_ptr<RawTlsClient> connectedClient(const TestTlsIdentity* identity = &clientIdentity())
    {
        auto client = std::make_unique<RawTlsClient>(m_server->port(), identity);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the client.
        EXPECT_TRUE(client->connect());
        return client;
    }

    static QByteArray get(const QByteArray& target, const QByteArray& method = "GET")
    {
        return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }

    // Each line in extraHeaders must end with CRLF, as the blank line that ends the head follows
    // directly.
    static QByteArray post(
        const QByteArray& target, const QByteArray& body, const QByteArray& extraHeaders = {})
    {
        return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\ncontent-length: "
            + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
    }

    std::shared_ptr<TestRouteState> m_state;
    std::shared_ptr<HttpServer> m_server;
};

} // namespace wendaro::testing
