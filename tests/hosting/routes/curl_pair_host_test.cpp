#include "core/paired/favorite_devices_notifier.h"
#include "hosting/routes/host_pairing_handlers.h"
#include "hosting/server/server_test_fixture.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace wendaro;
using namespace wendaro::testing;

// The host side for tests/shell/device_routes_curl_test.sh: serves the device routes until
// the script writes "done" into the folder it named, approving every pair request as the
// user's page would. Skipped unless the script runs it.
TEST(CurlPairHost, ServesUntilTheScriptIsDone)
{
    const QString folder = qEnvironmentVariable("WENDARO_CURL_PAIR_DIR");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "run by tests/shell/device_routes_curl_test.sh";
    }
    ServerFixture fixture;
    fixture.hooks().canShowPairRequestPage = [] { return true; };
    fixture.hooks().showPairRequestPage = [&fixture](FavoriteDevice candidate) -> QCoro::Task<void> {
        const SaveFavoriteDeviceAction save {
            candidate
        }; // named: GCC 12 destroys co_await temporaries twice
        co_await fixture.container().read(favoriteDevicesProvider).dispatch(save);
        answerPairRequest(fixture.container(), true);
    };
    const quint16 port = fixture.start();
    ASSERT_NE(port, 0);
    QFile portFile(folder + QStringLiteral("/port"));
    ASSERT_TRUE(portFile.open(QIODevice::WriteOnly));
    portFile.write(QByteArray::number(port));
    portFile.close();
    const bool done = spinUntil(
        [&] { return QFile::exists(folder + QStringLiteral("/done")); }, std::chrono::seconds(120));
    EXPECT_TRUE(done);
    QFile paired(folder + QStringLiteral("/paired"));
    ASSERT_TRUE(paired.open(QIODevice::WriteOnly));
    for (const FavoriteDevice& device : fixture.container().read(favoriteDevicesProvider).state()) {
        paired.write(device.id.toUtf8() + ' ' + device.fingerprint.toUtf8() + '\n');
    }
}
