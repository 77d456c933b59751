#include "core/async/socket_connection_wait.h"
#include "support/await_task.h"

#include <gtest/gtest.h>
#include <QTcpServer>
#include <QTcpSocket>

namespace wendaro {
namespace {

// Far longer than the tests wait for an answer: an answer that comes means the wait ended on
// the socket's outcome, not on the time-out.
constexpr std::chrono::minutes kLongTimeout { 10 };
constexpr std::chrono::seconds kAnswerWithin { 20 };

TEST(SocketConnectionWait, AnswersOnTheOutcomeWithoutWaitingForTheTimeOut)
{
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost, 0));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    struct Case {
        const char* name;
        quint16 port;
        bool connected;
    };
    for (const Case& test :
        { Case { "listening", listening.serverPort(), true }, Case { "refused", closedPort, false } }) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, test.port);
        EXPECT_EQ(testing::runTask(waitForConnection(socket, kLongTimeout), kAnswerWithin), test.connected)
            << test.name;
    }
}

TEST(SocketConnectionWait, ASocketNotConnectingAnswersItsStateAtOnce)
{
    QTcpSocket idle;
    EXPECT_FALSE(testing::runTask(waitForConnection(idle, kLongTimeout), kAnswerWithin));
}

} // namespace
} // namespace wendaro
