// The server side of tests/shell/https_curl_test.sh: serves the test routes until the
// script says stop. Skipped when the script did not start it.

#include "http_server_fixture.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

using namespace wendaro;
using namespace wendaro::testing;

TEST(CurlHost, ServesUntilStopped)
{
    const QString folder = qEnvironmentVariable("WENDARO_CURL_HOST_DIR");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "started by tests/shell/https_curl_test.sh";
    }
    auto state = std::make_shared<TestRouteState>();
    const std::shared_ptr<HttpServer> server = HttpServer::listen(QHostAddress(QHostAddress::LocalHost), 0,
        RequestRouter::handlerOf(makeTestRouter(state)), testServerTls());
    QSaveFile portFile(QDir(folder).filePath(QStringLiteral("port")));
    ASSERT_TRUE(portFile.open(QIODevice::WriteOnly));
    portFile.write(QByteArray::number(server->port()));
    ASSERT_TRUE(portFile.commit());

    const QString stop = QDir(folder).filePath(QStringLiteral("stop"));
    EXPECT_TRUE(spinUntil([&] { return QFile::exists(stop); }, std::chrono::seconds(120)));
    // curl has its last byte before the server has seen its own write out and reported the
    // outcome; on a busy machine that can come well after the script said stop. A run that
    // downloaded nothing does not wait.
    EXPECT_TRUE(spinUntil(
        [&] { return state->downloadOutcomes.size() >= state->downloadsStarted; }, std::chrono::seconds(60)))
        << state->downloadOutcomes.size() << " of " << state->downloadsStarted << " downloads reported";
    QFile outcomes(QDir(folder).filePath(QStringLiteral("download-outcomes")));
    ASSERT_TRUE(outcomes.open(QIODevice::WriteOnly));
    for (const bool completed : state->downloadOutcomes) {
        outcomes.write(completed ? "complete\n" : "cut\n");
    }
    runVoidTask(server->close());
}
