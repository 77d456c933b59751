#include "screens/common/confirm_dialog.h"
#include "screens/common/history_clear_prompts.h"
#include "screens/settings/shared_folder_prompts.h"
#include "screens/settings/unavailable_folder_dialog.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace wendaro::testing;

TEST(HistoryClearPrompts, AskThroughTheNavigatorAndTellOnlyWhileTheScreenExists)
{
    AppNavigator navigator;
    SnackBarService snackBar;
    auto screen = std::make_unique<QObject>();
    const HistoryClearPrompts prompts = historyClearPrompts(screen.get(), navigator, snackBar);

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
    EXPECT_TRUE(runTask(prompts.confirm(QStringLiteral("Clear History?"), QString())));
    confirm = false;
    EXPECT_FALSE(runTask(prompts.confirm(QStringLiteral("Clear History?"), QString())));

    prompts.showSuccess(QStringLiteral("History cleared"));
    EXPECT_EQ(snackBar.style(), SnackBarService::Style::success);
    EXPECT_TRUE(prompts.isMounted());
    screen.reset();
    EXPECT_FALSE(prompts.isMounted());
}

TEST(SharedFolderPrompts, TheUnavailableFolderDialogAnswersRemoveReselectOrNothing)
{
    AppNavigator navigator;
    SnackBarService snackBar;
    QObject page;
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
    prompts->showError(QStringLiteral("Could not retain access to the selected folder"));
    EXPECT_TRUE(snackBar.isError());
    EXPECT_TRUE(prompts->isShown());
}

} // namespace
} // namespace wendaro
