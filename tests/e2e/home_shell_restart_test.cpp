/*
 * Checks that a server start failing on a taken port leaves the home shell in its failure state
 * with an error shown, and that a restart brings the server up once the port is free. The shell
 * runs the start work handed to it, which turns the exception into a snack bar message. The
 * restart then asks through a route of the navigator, and the test answers it from the signal that
 * announces the route. Shell, start work and test share one container, navigator and snack bar,
 * which are declared before the shell and so outlive it.
 */
#include "core/identity/device_info.h"
#include "core/settings/settings_notifier.h"
#include "hosting/server/server_notifier.h"
#include "screens/app/home_shell_state.h"
#include "screens/common/confirm_sheet.h"
#include "transfers/api/client_test_fixture.h"

#include <gtest/gtest.h>
#include <QTcpServer>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// The application's start: the file server on the configured port, its failure reported in
// the error snack bar.
QCoro::Task<void> startLikeTheApplication(ProviderContainer& container, SnackBarService& snackBar)
{
    try {
        auto starting = container.read(serverProvider).startServer();
        co_await starting;
    } catch (const std::exception& error) {
        // The exception ends here and the task completes normally, so its result does not tell the
        // shell about the failure.
        snackBar.showErrorSnackBar(QString::fromUtf8(error.what()));
    }
}

TEST(HomeShellServerFailure, APortTakenAtTheStartShowsTheFailureUntilARestartAfterFreeingIt)
{
    auto blocker = std::make_unique<QTcpServer>();
    // Port 0 lets the system pick a free port, which stays taken as long as the blocker lives.
    ASSERT_TRUE(blocker->listen(QHostAddress::Any, 0));
    const int port = blocker->serverPort();

    ProviderContainer container(
        { persistenceProvider.overrideWithValue(persistenceWithIdentity(hostSideIdentity())),
            deviceRawInfoProvider.overrideWithValue(
                std::make_shared<DeviceInfo>(DeviceInfo { DeviceType::linux, QStringLiteral("Box") })) });
    runVoidTask(container.read(settingsProvider).setPort(port));
    AppNavigator navigator;
    SnackBarService snackBar;
    HomeShellState::Services services;
    services.container = &container;
    services.navigator = &navigator;
    services.snackBar = &snackBar;
    services.startupWork = [&] { return startLikeTheApplication(container, snackBar); };
    HomeShellState home(std::move(services));

    runVoidTask(home.runStartStep());
    EXPECT_TRUE(home.serverFailure());
    EXPECT_TRUE(snackBar.isError());
    EXPECT_FALSE(container.read(serverProvider).state().has_value());

    // The user frees the port and answers the failure sheet with its button.
    blocker.reset();
    QStringList asked;
    // Connected before the restart is asked for, or the sheet could open unanswered.
    QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [&asked](AppRoute* route) {
        const auto* sheet = qobject_cast<ConfirmSheetState*>(route->state());
        asked.append(sheet ? sheet->title() + QLatin1Char('|') + sheet->actionLabel() : route->view());
        // The close waits for the next turn of the event loop, since the route is still being
        // opened while this signal is handled. With the route as context, the timer is dropped if
        // the route goes first.
        QTimer::singleShot(0, route, [route] { route->closeWith(true); });
    });
    home.restartServer();
    ASSERT_TRUE(spinUntil([&] { return snackBar.message() == QStringLiteral("Server restarted"); }));
    // One entry means that the sheet was shown exactly once.
    EXPECT_EQ(asked, QStringList { "Server Failure|Restart Server" });
    EXPECT_FALSE(snackBar.isError());
    EXPECT_FALSE(home.serverFailure());
    ASSERT_TRUE(container.read(serverProvider).state().has_value());
    EXPECT_EQ(container.read(serverProvider).state()->port, port);

    runVoidTask(container.read(serverProvider).stopServer());
}

} // namespace
} // namespace wendaro
