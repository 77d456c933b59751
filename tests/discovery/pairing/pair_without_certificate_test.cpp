/*
 * Sends a raw pair request without a client certificate to a running server and checks that the
 * refusal comes back, and is logged, while nearly all of the announced body is still outstanding.
 */
#include "core/logging/network_log_notifier.h"
#include "hosting/http/test_tls_client.h"
#include "hosting/server/server_test_fixture.h"

#include <gtest/gtest.h>

using namespace wendaro;
using namespace wendaro::testing;
using namespace std::chrono_literals;

TEST(HostPairRoute, APairRequestWithoutACertificateIsRefusedBeforeItsBodyArrives)
{
    ServerFixture fixture;
    const quint16 port = fixture.start();
    RawTlsClient anonymous(port, nullptr);
    ASSERT_TRUE(anonymous.connect());
    // The head announces a body that never comes: only a refusal that does not read it
    // can answer.
    anonymous.send("POST /zelcor/remote/pair HTTP/1.1\r\nHost: a\r\ncontent-type: application/json\r\n"
                   "content-length: 60000\r\n\r\n{\"info\":");
    // Only the opening bytes of the 60000 announced were sent, so a server that collected the body
    // first would leave this wait without an answer.
    const std::optional<RawResponse> answer = anonymous.readResponse(false, 10s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 401);
    EXPECT_EQ(JsonValue::parse(answer->body).value_or(JsonValue()).member(u"message")->toString(),
        QStringLiteral("Certificate does not match"));
    // The flag is folded over all entries, so the refusal may stand anywhere in the log.
    bool logged = false;
    for (const LogEntry& entry : fixture.container().read(networkLogProvider).state()) {
        logged = logged || entry.log.contains(QStringLiteral("[TCP] Rejected /PAIR from 127.0.0.1"));
    }
    EXPECT_TRUE(logged);
}
