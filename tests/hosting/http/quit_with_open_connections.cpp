// A process that serves the test routes and quits on request while its peers still hold
// connections in every state: the way the program ends with phones and computers connected.
// Driven by QuitWithOpenConnections in test_hosting.
//
// Reads commands on stdin: "count" answers "open <n> handshaking <n>", "quit" leaves the
// event loop; the server then goes as the program's session does, and the application
// object after it, without the event loop running again.

#include "http_server_fixture.h"

#include <cstdio>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <unistd.h>

namespace {

void say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    auto state = std::make_shared<wendaro::testing::TestRouteState>();
    std::shared_ptr<wendaro::HttpServer> server
        = wendaro::HttpServer::listen(QHostAddress(QHostAddress::LocalHost), 0,
            wendaro::RequestRouter::handlerOf(wendaro::testing::makeTestRouter(state)),
            wendaro::testing::testServerTls());
    say("port " + QByteArray::number(server->port()));

    QByteArray commands;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        commands.append(buffer, count);
        for (qsizetype end = commands.indexOf('\n'); end >= 0; end = commands.indexOf('\n')) {
            const QByteArray command = commands.left(end).trimmed();
            commands.remove(0, end + 1);
            if (command == "count") {
                say("open " + QByteArray::number(server->openConnections()) + " handshaking "
                    + QByteArray::number(server->handshakingConnections()));
            } else if (command == "quit") {
                QCoreApplication::exit(0);
            }
        }
    });
    const int code = QCoreApplication::exec();
    server.reset();
    return code;
}
