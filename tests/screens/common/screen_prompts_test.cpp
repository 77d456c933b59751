/*
 * Runs the prompt objects that screens hand to their logic, and checks the answers, snack bar
 * messages and log entries that come out. No view is involved: a handler on the navigator's
 * routeOpened signal plays the user and answers or dismisses each dialog as it opens. It has to be
 * connected before a prompt is run, because runTask waits for the answer. The prompts are tied to
 * a QObject standing for the page, and destroying it shows how they behave once the page has gone.
 */
#include "hosting/files/file_system_error.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/history_clear_prompts.h"
#include "screens/settings/shared_folder_prompts.h"
#include "screens/settings/unavailable_folder_dialog.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace wendaro {
namespace {

using namespace wendaro::testing;

TEST(HistoryClearPrompts, AskThroughTheNavigatorAndTellOnlyWhileTheScreenExists)
{
    AppNavigator navigator;
    SnackBarService snackBar;
    // Held by a unique_ptr so that the test can destroy the screen while the prompts live on.
    auto screen = std::make_unique<QObject>();
    const std::shared_ptr<HistoryClearPrompts> prompts
        = historyClearPrompts(screen.get(), navigator, snackBar);

    // The handler reads this by reference each time a dialog opens, so one connection serves both
    // the accepted and the dismissed round.
    bool confirm = true;
    QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [&confirm](AppRoute* route) {
        auto* state = qobject_cast<ConfirmDialogState*>(route->state());
        ASSERT_TRUE(state);
        EXPECT_EQ(state->title(), QStringLiteral("Clear History?"));
        if (confirm)
            state->answer(true);
        else
            route->dismiss();
    });
    EXPECT_TRUE(runTask(prompts->confirm(QStringLiteral("Clear History?"), QString())));
    confirm = false;
    // Dismissing the route without an answer counts as a no.
    EXPECT_FALSE(runTask(prompts->confirm(QStringLiteral("Clear History?"), QString())));

    prompts->showSuccess(QStringLiteral("History cleared"));
    EXPECT_EQ(snackBar.style(), SnackBarService::Style::success);
    EXPECT_TRUE(prompts->isMounted());
    screen.reset();
    EXPECT_FALSE(prompts->isMounted());
}

TEST(SharedFolderPrompts, TheUnavailableFolderDialogAnswersRemoveReselectOrNothing)
{
    AppNavigator navigator;
    SnackBarService snackBar;
    QObject page;
    // The folder picker is replaced by a coroutine that returns a fixed path at once;
    // chooseDirectory is expected to pass that path on unchanged.
    const std::shared_ptr<SharedFolderPrompts> prompts = sharedFolderPrompts(&page, navigator, snackBar,
        []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/tmp/chosen"); });
    SharedRoot root;
    root.id = QStringLiteral("r1");
    root.displayName = QStringLiteral("Photos");
    root.localPath = QStringLiteral("/home/me/Photos");

    QString action;
    QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [&action](AppRoute* route) {
        auto* state = qobject_cast<UnavailableFolderDialogState*>(route->state());
        ASSERT_TRUE(state);
        EXPECT_EQ(state->folderName(), QStringLiteral("Photos"));
        if (action == QLatin1String("remove"))
            state->remove();
        else if (action == QLatin1String("reselect"))
            state->reselect();
        else
            route->dismiss();
    });
    // The empty string stands for closing the dialog without a choice, which must give nullopt and
    // not an empty action.
    for (const char* answer : { "remove", "reselect", "" }) {
        SCOPED_TRACE(answer);
        action = QString::fromLatin1(answer);
        const std::optional<QString> chosen = runTask(prompts->unavailableFolderDialog(root));
        if (action.isEmpty())
            EXPECT_EQ(chosen, std::nullopt);
        else
            EXPECT_EQ(chosen, action);
    }
    EXPECT_EQ(runTask(prompts->chooseDirectory()), QStringLiteral("/tmp/chosen"));
    prompts->showError(
        std::make_exception_ptr(FileSystemError(QString::fromLatin1(kRetainAccessFailed), "/tmp/chosen")));
    EXPECT_TRUE(snackBar.isError());
    EXPECT_TRUE(prompts->isShown());
}

TEST(SharedFolderPrompts, AFailureShowsThePersonsTextAndLogsItsDetail)
{
    struct Case {
        const char* name;
        // An exception_ptr lets one table hold failures of different exception types.
        std::exception_ptr failure;
        QString shown;
        QString logged;
    };
    // Just the failure with the known message gets a sentence of its own on screen. The others
    // show a plain "Error", and their detail, such as "Permission denied", is looked for in the
    // log.
    const Case cases[] = {
        { "no bookmark for the folder",
            std::make_exception_ptr(
                FileSystemError(QString::fromLatin1(kRetainAccessFailed), "/home/me/Music")),
            QStringLiteral("Could not retain access to the selected folder"),
            QStringLiteral("/home/me/Music") },
        { "the system's own words",
            std::make_exception_ptr(FileSystemError("Permission denied", "/home/me/x")),
            QStringLiteral("Error"), QStringLiteral("Permission denied") },
        { "an internal failure", std::make_exception_ptr(std::runtime_error("settings store corrupted")),
            QStringLiteral("Error"), QStringLiteral("settings store corrupted") },
    };
    AppNavigator navigator;
    SnackBarService snackBar;
    auto page = std::make_unique<QObject>();
    const std::shared_ptr<SharedFolderPrompts> prompts = sharedFolderPrompts(page.get(), navigator, snackBar,
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case keeps an entry from an earlier one from satisfying the check.
        CapturedLog log;
        // Closing the bar first makes sure that the message read below belongs to this case.
        snackBar.close();
        prompts->showError(c.failure);
        EXPECT_TRUE(snackBar.isError());
        EXPECT_EQ(snackBar.message(), c.shown);
        EXPECT_TRUE(log.has({ "Adding a shared folder failed", c.logged })) << log.text().toStdString();
    }

    // A page that has gone shows nothing, and the log still hears of it.
    page.reset();
    CapturedLog log;
    // The last case left the bar open, so without this the check that nothing is visible would
    // fail.
    snackBar.close();
    prompts->showError(std::make_exception_ptr(std::runtime_error("late failure")));
    EXPECT_FALSE(snackBar.visible());
    EXPECT_TRUE(log.has({ "Adding a shared folder failed", "late failure" }));
}

} // namespace
} // namespace wendaro
