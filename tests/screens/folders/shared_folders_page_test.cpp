/*
 * Tests the page that lists shared folders through its state objects, without drawing a window.
 * The fixture supplies a navigator, a snack bar and a scripted folder picker; add, remove and open
 * are coroutines that runVoidTask drives to their end, after which the row model, the settings and
 * the persisted roots are compared. Opening the page yields a task that ends only when the page
 * closes, so a test either closes the page and awaits that task or leaves the closing to the
 * fixture's destructor.
 */
#include "hosting/roots/shared_roots_fixture.h"
#include "screens/common/close_route.h"
#include "screens/folders/shared_folders_page_opener.h"
#include "screens/folders/shared_folders_page_state.h"
#include "screens/settings/unavailable_folder_dialog.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTimer>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Answers what the test sets; while `hold` is set it waits (bounded) before answering.
class FakeFolderPicker : public FolderPicker {
public:
    // An empty value stands for a picker the user cancelled.
    std::optional<QString> answer;
    bool hold = false;
    int asked = 0;

    QCoro::Task<std::optional<QString>> chooseDirectory() override
    {
        // Counted before the first wait, so a call that is still held already shows in the count.
        ++asked;
        // At most 4000 rounds of 5 ms, about 20 seconds, so a test that leaves hold set can't hang
        // for good. The flag is read again each round, so clearing it lets the answer through at
        // the next tick.
        for (int round = 0; hold && round < 4000; ++round) {
            QTimer tick;
            tick.setSingleShot(true);
            tick.start(5);
            co_await qCoro(&tick).waitForTimeout();
        }
        const std::optional<QString> chosen = answer;
        co_return chosen;
    }
};

// Gives one "name|path" string per row, read through the model's roles, so a single comparison
// covers the number of rows, their order and both texts.
QStringList rowTexts(SharedFolderListModel& model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        rows.append(model.data(index, SharedFolderListModel::folderNameRole).toString() + QLatin1Char('|')
            + model.data(index, SharedFolderListModel::folderPathRole).toString());
    }
    return rows;
}

class SharedFoldersPageTest : public SharedRootsTest {
protected:
    ~SharedFoldersPageTest() override
    {
        // Closing the routes may only schedule their objects for deletion, and no event loop runs
        // here to carry that out. Sending the deferred deletes now destroys them while the
        // navigator and snack bar below still exist.
        navigator.dismissAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens the page; the returned task completes once it has closed.
    QCoro::Task<void> open(std::optional<QString> title = std::nullopt)
    {
        // Connected before the page is opened, because the route appears during that call. The
        // cast skips routes that carry some other state.
        QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [this](AppRoute* route) {
            if (auto* state = qobject_cast<SharedFoldersPageState*>(route->state()))
                page = state;
        });
        QCoro::Task<void> opened = openSharedFoldersPage(container(), navigator, snackBar, title, picker);
        // The opener runs up to its first wait within the call, so the page must already be known
        // here. ASSERT_TRUE can't be used in a function that returns a value, which is why callers
        // assert the page again.
        EXPECT_TRUE(page);
        return opened;
    }

    // Hands out plain pointers to fixture members, so a state built from this must be gone before
    // the fixture is.
    SharedFolderListState::Services services() { return { &container(), &navigator, &snackBar, picker }; }

    // The bookmark step of the shell fails from now on.
    void refuseBookmarks()
    {
        // The bookmark call succeeds but carries no value, which the add flow treats as a failure.
        // For other methods the function returns nullopt, giving no reply of its own.
        shell().answer = [](const QString& method, const QVariantMap&) -> std::optional<ChannelReply> {
            return method == QLatin1String("createSecurityScopedBookmark")
                ? std::optional(ChannelReply::success())
                : std::nullopt;
        };
    }

    AppNavigator navigator;
    SnackBarService snackBar;
    std::shared_ptr<FakeFolderPicker> picker = std::make_shared<FakeFolderPicker>();
    // A guarded pointer: it turns null when the page is deleted, which lets a test see that the
    // page is really gone.
    QPointer<SharedFoldersPageState> page;
};

TEST_F(SharedFoldersPageTest, AnAddedFolderIsListedAndStoredAndEnablesDone)
{
    QCoro::Task<void> shown = open();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), QStringLiteral("Wendaro"));
    EXPECT_TRUE(page->list()->empty());
    EXPECT_FALSE(page->canFinish());
    EXPECT_FALSE(page->list()->rowsOpenFolder());
    // "Done" does nothing while no folder is shared.
    page->done();
    EXPECT_TRUE(isRouteShown(page));

    // The spy is attached while finishing is still impossible, so a count of one after the first
    // folder is the single change from false to true.
    QSignalSpy finishable(page.data(), &SharedFoldersPageState::canFinishChanged);
    picker->answer = folder(QStringLiteral("Photos"));
    runVoidTask(page->list()->addFolderAction());
    EXPECT_EQ(
        rowTexts(*page->list()->folders()), QStringList { "Photos|" + folder(QStringLiteral("Photos")) });
    EXPECT_TRUE(page->canFinish());
    EXPECT_EQ(finishable.count(), 1);
    EXPECT_EQ(persistence().readSharedRoots().size(), 1);
    EXPECT_FALSE(snackBar.visible());

    picker->answer = folder(QStringLiteral("Music"));
    runVoidTask(page->list()->addFolderAction());
    EXPECT_EQ(rowTexts(*page->list()->folders()),
        (QStringList {
            "Photos|" + folder(QStringLiteral("Photos")), "Music|" + folder(QStringLiteral("Music")) }));

    page->done();
    // Completes only because done() closed the page; with the page still open this would keep
    // waiting.
    runVoidTask(std::move(shown));
    EXPECT_EQ(settings().state().sharedRoots.size(), 2);
}

TEST_F(SharedFoldersPageTest, RefusedAdditionsChangeNothingAndOnlyAMissingBookmarkIsReported)
{
    const QString photos = folder(QStringLiteral("Photos"));
    // Shared before the page opens, so each case starts from one listed folder and a refusal must
    // leave exactly that row.
    share(photos);
    struct Case {
        const char* name;
        std::optional<QString> picked;
        bool bookmarks;
        QString message;
    };
    // The three spellings of the shared folder must be recognised as the same one, so they add no
    // row and raise no message. Only the last case picks a new folder, and there the missing
    // bookmark is reported.
    const Case cases[] = {
        { "cancelled picker", std::nullopt, true, {} },
        { "the same folder", photos, true, {} },
        { "the same folder spelt otherwise", photos + QStringLiteral("/./"), true, {} },
        { "the same folder with a trailing slash", photos + QStringLiteral("//"), true, {} },
        { "no bookmark for a new folder", folder(QStringLiteral("Music")), false,
            QStringLiteral("Could not retain access to the selected folder") },
    };
    QCoro::Task<void> shown = open();
    ASSERT_TRUE(page);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Page, snack bar and shell are shared by the cases, so the message and the scripted reply
        // are reset first; otherwise a leftover could decide the checks below.
        snackBar.close();
        shell().answer = nullptr;
        if (!c.bookmarks)
            refuseBookmarks();
        picker->answer = c.picked;
        runVoidTask(page->list()->addFolderAction());
        EXPECT_EQ(rowTexts(*page->list()->folders()), QStringList { "Photos|" + photos });
        EXPECT_EQ(persistence().readSharedRoots().size(), 1);
        EXPECT_EQ(snackBar.visible(), !c.message.isEmpty());
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(snackBar.isError());
            EXPECT_EQ(snackBar.message(), c.message);
        }
    }
}

TEST_F(SharedFoldersPageTest, RemovingTheLastFolderShowsTheEmptyListAndDisablesDone)
{
    const SharedRoot photos = share(folder(QStringLiteral("Photos")));
    QCoro::Task<void> shown = open();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->canFinish());

    // An id that matches no folder leaves the list as it was.
    runVoidTask(page->list()->removeFolderAction(QStringLiteral("no-such-root")));
    EXPECT_EQ(page->list()->folders()->count(), 1);

    runVoidTask(page->list()->removeFolderAction(photos.id));
    EXPECT_TRUE(page->list()->empty());
    EXPECT_FALSE(page->canFinish());
    EXPECT_TRUE(persistence().readSharedRoots().isEmpty());

    // Closed without a folder: the opener completes all the same.
    page->close();
    runVoidTask(std::move(shown));
}

TEST_F(SharedFoldersPageTest, ASecondAddWhileThePickerIsOpenAsksNothing)
{
    QCoro::Task<void> shown = open(QStringLiteral("This Device"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), QStringLiteral("This Device"));
    picker->hold = true;
    picker->answer = folder(QStringLiteral("Photos"));
    QCoro::Task<void> first = page->list()->addFolderAction();
    // The first add is still waiting in the picker, so this one ends at once without asking, and
    // the count stays at one.
    runVoidTask(page->list()->addFolderAction());
    EXPECT_EQ(picker->asked, 1);
    picker->hold = false;
    runVoidTask(std::move(first));
    EXPECT_EQ(page->list()->folders()->count(), 1);
    // With the first add finished the picker may be asked again, which shows that the block lasts
    // only as long as the add that set it.
    runVoidTask(page->list()->addFolderAction());
    EXPECT_EQ(picker->asked, 2);
}

TEST_F(SharedFoldersPageTest, AFailureAfterThePageClosedIsNotReported)
{
    QCoro::Task<void> shown = open();
    ASSERT_TRUE(page);
    // Makes the pending add fail. With the page open this would bring up the snack bar, so its
    // absence at the end means something.
    refuseBookmarks();
    picker->hold = true;
    picker->answer = folder(QStringLiteral("Photos"));
    // The list goes with its page while the picker is open; its flow still ends.
    QCoro::Task<void> adding = page->list()->addFolderAction();
    page->close();
    runVoidTask(std::move(shown));
    // Carries out the deletion now, so the picker answers only after the list that asked is gone.
    // The flow has to finish without that list, storing nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);
    picker->hold = false;
    runVoidTask(std::move(adding));
    EXPECT_FALSE(snackBar.visible());
    EXPECT_TRUE(settings().state().sharedRoots.isEmpty());
}

TEST_F(SharedFoldersPageTest, RowsOpenTheirFolderOnlyWhereTheListSaysSo)
{
    const SharedRoot photos = share(folder(QStringLiteral("Photos")));
    // On the page itself a row doesn't open its folder, whereas the list built with true below
    // does, for the same root.
    SharedFoldersPageState onPage(services(), std::nullopt);
    runVoidTask(onPage.list()->openFolderAction(photos.id));
    EXPECT_TRUE(desktop().opened.isEmpty());

    SharedFolderListState inSettings(services(), true);
    runVoidTask(inSettings.openFolderAction(photos.id));
    ASSERT_EQ(desktop().opened.size(), 1);
    EXPECT_EQ(desktop().opened[0].toLocalFile(), photos.localPath);
}

TEST_F(SharedFoldersPageTest, AFolderThatCannotBeOpenedIsChosenAgainOrRemovedThroughTheDialog)
{
    const SharedRoot photos = share(folder(QStringLiteral("Photos")));
    share(folder(QStringLiteral("Music")));
    // The root stays in the settings while its directory is gone, so opening it fails and leads to
    // the dialog.
    QDir(photos.localPath).removeRecursively();
    SharedFolderListState list(services(), true);

    QString action;
    QStringList shownFor;
    // Answers the dialog as soon as it opens, according to the current action; an empty action
    // dismisses it. It must be connected before the first open, since runVoidTask waits for the
    // dialog's result.
    QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [&](AppRoute* route) {
        auto* dialog = qobject_cast<UnavailableFolderDialogState*>(route->state());
        ASSERT_TRUE(dialog);
        shownFor.append(dialog->folderName());
        if (action == QLatin1String("reselect"))
            dialog->reselect();
        else if (action == QLatin1String("remove"))
            dialog->remove();
        else
            route->dismiss();
    });

    runVoidTask(list.openFolderAction(photos.id));
    EXPECT_EQ(list.folders()->count(), 2);

    // Chosen again: same id and creation time, the new folder's name and path.
    action = QStringLiteral("reselect");
    picker->answer = folder(QStringLiteral("Pictures"));
    runVoidTask(list.openFolderAction(photos.id));
    // Read at index 0, so the replacement must also keep its place ahead of Music.
    const SharedRoot reselected = settings().state().sharedRoots[0];
    EXPECT_EQ(reselected.id, photos.id);
    EXPECT_EQ(reselected.createdAt, photos.createdAt);
    EXPECT_EQ(rowTexts(*list.folders())[0], "Pictures|" + folder(QStringLiteral("Pictures")));

    // The shell refuses to open it although it exists: removed on request.
    desktop().opens = false;
    action = QStringLiteral("remove");
    // The old id still finds the entry because choosing again kept it. The dialog now names
    // Pictures, which accounts for the third name in the list below.
    runVoidTask(list.openFolderAction(photos.id));
    EXPECT_EQ(rowTexts(*list.folders()), QStringList { "Music|" + folder(QStringLiteral("Music")) });
    EXPECT_EQ(shownFor, (QStringList { "Photos", "Photos", "Pictures" }));
    EXPECT_FALSE(snackBar.visible());
}

} // namespace
} // namespace wendaro
