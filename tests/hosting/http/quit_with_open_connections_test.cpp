#include "http_server_fixture.h"

#include <QProcess>
#include <QTcpSocket>
#include <sys/socket.h>

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;

// The helper process (quit_with_open_connections.cpp) and its answers, line by line.
class ServingProcess {
public:
    ServingProcess()
    {
        m_process.setProgram(QStringLiteral(WENDARO_QUIT_HELPER));
        // The process quits on purpose with requests part way, whose handlers wait on a loop
        // that no longer runs; their frames are left to the process's end, which is what this
        // test is about, so the leak checker of an instrumented build is not asked.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
            environment.value(QStringLiteral("LSAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~ServingProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    QByteArray nextLine(std::chrono::milliseconds timeout = 30s)
    {
        spinUntil(
            [this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, timeout);
        return m_process.readLine().trimmed();
    }

    void command(const QByteArray& line) { m_process.write(line + '\n'); }

    // Waits until the server holds this many connections past their handshake.
    bool waitForOpen(int expected)
    {
        return spinUntil(
            [&] {
                command("count");
                return nextLine().startsWith("open " + QByteArray::number(expected) + ' ');
            },
            20s);
    }

    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

QByteArray get(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Quitting used to hang in the application object's teardown when a queued call still held
// a connection that had just ended: the connection's destruction then waited for the event
// lock the teardown held. The process must end, at once and with its own exit code, with
// its peers' connections in each state they can be in.
TEST(QuitWithOpenConnections, TheProcessEndsWhateverStateItsConnectionsAreIn)
{
    // Which connection ends right before the quit varies with the scheduling: a few rounds.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ServingProcess serving;
        const QByteArray portLine = serving.nextLine();
        ASSERT_TRUE(portLine.startsWith("port ")) << portLine.constData();
        const quint16 port = portLine.sliced(5).toUShort();

        // Kept alive after an answer, waiting for the next request.
        RawTlsClient idle(port);
        ASSERT_TRUE(idle.connect());
        idle.send(get("/echo"));
        ASSERT_TRUE(idle.readResponse());
        // Half a request head, and a head with half its body.
        RawTlsClient partHead(port);
        ASSERT_TRUE(partHead.connect());
        ASSERT_TRUE(partHead.sendAll("GET /echo HTTP/1.1\r\nHost: 12"));
        RawTlsClient partBody(port);
        ASSERT_TRUE(partBody.connect());
        ASSERT_TRUE(
            partBody.sendAll("POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\ncontent-length: 100000\r\n\r\n"
                + patternBytes(40000)));
        // A handler that is still running.
        RawTlsClient busy(port);
        ASSERT_TRUE(busy.connect());
        busy.send(get("/slow"));
        ASSERT_TRUE(serving.waitForOpen(4));
        // Half-open: connected, but no TLS handshake ever started.
        QTcpSocket silent;
        silent.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        ASSERT_TRUE(spinUntil([&] { return silent.state() == QAbstractSocket::ConnectedState; }));
        // Half-closed: the peer shuts its sending side, which ends that connection on the
        // server while the others stay.
        RawTlsClient leaving(port);
        ASSERT_TRUE(leaving.connect());
        ASSERT_TRUE(serving.waitForOpen(5));
        ::shutdown(int(leaving.socket().socketDescriptor()), SHUT_WR);

        serving.command("quit");
        const bool ended = spinUntil([&] { return serving.process().state() == QProcess::NotRunning; }, 60s);
        ASSERT_TRUE(ended) << "the process did not end within 60 s of being asked to quit";
        EXPECT_EQ(serving.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(serving.process().exitCode(), 0);
    }
}

} // namespace
} // namespace wendaro::testing
