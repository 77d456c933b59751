/*
 * Drives the welcome flow without a view: the tests press its buttons, turn the wheel and choose a
 * language on WelcomePageState, then look at what was opened, stored or reported. The
 * WelcomeFlowTest fixture plays the surroundings: it records the routes that open, answers the
 * folder dialog by itself, counts the finishes and ends each slide move as a pager would. The
 * state is built on the first call of state(), so flags set earlier apply from its start. A press
 * or a wheel turn during a move has no effect on the slide, so tests wait until animating() is
 * false before the next step. Some tests bring in AppRootModel or the openers instead, to check
 * storing and reopening.
 */
#include "core/persistence/preference_keys.h"
#include "hosting/roots/shared_roots_fixture.h"
#include "screens/app/app_root_model.h"
#include "screens/common/motion.h"
#include "screens/folders/folder_picker.h"
#include "screens/folders/shared_folders_page_opener.h"
#include "screens/folders/shared_folders_page_state.h"
#include "screens/settings/settings_page_requests.h"
#include "screens/welcome/welcome_again_opener.h"
#include "screens/welcome/welcome_page_state.h"
#include "support/captured_log.h"
#include "support/test_env.h"
#include "translations/locale_settings.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QUuid>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Puts the interface back into English for the tests after this one in the process.
struct BackToEnglish {
    ~BackToEnglish() { runTask(localeSettings().setLocaleFromTag(QStringLiteral("en"))); }
};

class WelcomeFlowTest : public SharedRootsTest {
protected:
    WelcomeFlowTest()
    {
        // The shared-folders page, its folder dialog and anything else the flow opens.
        QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [this](AppRoute* route) {
            // The views are kept in the order they open, so a test can compare the whole path of
            // the flow with one list.
            opened.append(route->view());
            if (auto* page = qobject_cast<SharedFoldersPageState*>(route->state()))
                sharedFoldersPage = page;
            if (auto* picker = qobject_cast<FolderPickerDialogState*>(route->state())) {
                // The dialog is answered as soon as it opens. Otherwise a test that runs
                // addFolderAction() to its end would wait for a choice that nobody makes.
                picker->goTo(folder(QStringLiteral("Photos")));
                picker->choose();
            }
        });
    }
    ~WelcomeFlowTest() override
    {
        // The state goes first because it holds pointers to the navigator and the snack bar. The
        // routes still open are dismissed next, and the last line deletes what was left to
        // deleteLater() while the fixture's members still exist.
        welcome.reset();
        navigator.dismissAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    WelcomePageState& state()
    {
        // After welcome.reset() the next call builds a fresh state on its first slide, which is
        // how one test can run the flow several times.
        if (!welcome) {
            WelcomePageState::Services services { &container(), &navigator, &snackBar, {}, {}, {}, {} };
            services.finish = [this]() -> QCoro::Task<void> {
                // Counted before the failure below, so finished is the number of attempts, not of
                // successes.
                ++finished;
                // Thrown inside a coroutine, the exception is kept in the task and reaches whoever
                // awaits it, not the caller that creates it.
                if (finishFails)
                    throw std::runtime_error("the store is gone");
                co_return;
            };
            services.rebuildTray = [this] { ++trayRebuilds; };
            welcome = std::make_unique<WelcomePageState>(std::move(services));
            // The pager of the view: it ends each move on the next turn of the event loop
            // unless the test holds the moves to end them itself.
            welcome->setPagerAttached(true);
            // The state is the context of both the connection and the timer, so a move still
            // pending when a test resets the state is dropped. holdMoves is read at each move and
            // can be changed between moves.
            QObject::connect(welcome.get(), &WelcomePageState::slideMoveStarted, welcome.get(), [this] {
                if (!holdMoves)
                    QTimer::singleShot(0, welcome.get(), &WelcomePageState::slideMoveEnded);
            });
        }
        return *welcome;
    }

    // Steps to the last slide with the bottom button, as the user does.
    void toLastSlide()
    {
        while (!state().lastPage()) {
            // The check on the index also keeps the loop finite: a press that moves nothing leaves
            // the helper through the ASSERT. That ends the helper only, and the calling test goes
            // on.
            const int before = state().pageIndex();
            state().pressButton();
            ASSERT_EQ(state().pageIndex(), before + 1);
            ASSERT_TRUE(spinUntil([&] { return !state().animating(); }));
        }
    }

    // Declared before welcome, so the navigator and the snack bar are destroyed after the state
    // that points to them.
    AppNavigator navigator;
    SnackBarService snackBar;
    std::unique_ptr<WelcomePageState> welcome;
    QStringList opened;
    // A guarded pointer: it turns null when the page is deleted, so a test can check it before
    // use.
    QPointer<SharedFoldersPageState> sharedFoldersPage;
    int finished = 0;
    int trayRebuilds = 0;
    bool finishFails = false;
    bool holdMoves = false;
};

TEST_F(WelcomeFlowTest, GetStartedAsksForAFirstSharedFolderThenFinishes)
{
    EXPECT_EQ(state().buttonKey(), QStringLiteral("welcome.next"));
    toLastSlide();
    EXPECT_EQ(state().buttonKey(), QStringLiteral("welcome.getStarted"));
    // Nothing is shared yet, so the next press has to open the shared-folders page instead of
    // finishing.
    EXPECT_TRUE(state().needsSharedFolders());

    state().pressButton();
    ASSERT_TRUE(sharedFoldersPage);
    EXPECT_TRUE(state().busy());
    // It slides in as a step of the welcome, not rising as it does from the Browse tab.
    EXPECT_EQ(navigator.top()->transition(), kWelcomeSharedFoldersTransition);
    // While the page is open neither button finishes a second time.
    state().pressButton();
    state().close();
    EXPECT_EQ(opened, QStringList { "SharedFoldersPage" });
    EXPECT_EQ(finished, 0);

    // The folder dialog answers a folder; "Done" closes the page and the flow finishes.
    runVoidTask(sharedFoldersPage->list()->addFolderAction());
    EXPECT_EQ(opened, (QStringList { "SharedFoldersPage", "FolderPickerDialog" }));
    EXPECT_FALSE(state().needsSharedFolders());
    sharedFoldersPage->done();
    ASSERT_TRUE(spinUntil([&] { return !state().busy(); }));
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(settings().state().sharedRoots.size(), 1);
    EXPECT_EQ(settings().state().sharedRoots[0].localPath, folder(QStringLiteral("Photos")));
}

TEST_F(WelcomeFlowTest, EveryWayOutFinishesTheFlowOnce)
{
    // pages lists the routes the way out should open; an empty list means that the flow finishes
    // without asking for a folder.
    struct Case {
        const char* name;
        bool folderShared;
        bool closeButton;
        QStringList pages;
    };
    const Case cases[] = {
        { "a folder is shared: Get started", true, false, {} },
        { "none shared: the close button", false, true, {} },
        { "none shared: Get started, its page closed without one", false, false, { "SharedFoldersPage" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no shared folder, a new state and cleared records, so nothing from
        // the case before can satisfy its checks.
        runVoidTask(settings().setSharedRoots({}));
        if (c.folderShared)
            share(folder(QStringLiteral("Music")));
        welcome.reset();
        opened.clear();
        finished = 0;
        toLastSlide();
        if (c.closeButton)
            state().close();
        else
            state().pressButton();
        if (!c.pages.isEmpty()) {
            ASSERT_TRUE(sharedFoldersPage);
            // close() leaves the page without a folder chosen. The flow finishes all the same:
            // asking for a folder is an offer, not a condition.
            sharedFoldersPage->close();
        }
        ASSERT_TRUE(spinUntil([&] { return !state().busy(); }));
        EXPECT_EQ(opened, c.pages);
        EXPECT_EQ(finished, 1);
    }
}

TEST_F(WelcomeFlowTest, AFailingFinishLeavesThePageShownAndUsable)
{
    CapturedLog log;
    // Set before state() is called, though the finish reads it only when it runs, which is why it
    // can be switched back below.
    finishFails = true;
    state().close();
    ASSERT_TRUE(spinUntil([&] { return !state().busy(); }));
    EXPECT_EQ(finished, 1);
    // The page says why it is still there.
    EXPECT_TRUE(snackBar.visible());
    EXPECT_EQ(snackBar.message(), QStringLiteral("Error"));
    EXPECT_TRUE(log.has({ "Finishing the welcome failed", "the store is gone" })) << log.text().toStdString();
    // The failed attempt has cleared busy, so the second close() gets through and finished goes
    // from 1 to 2.
    finishFails = false;
    state().close();
    EXPECT_EQ(finished, 2);
}

TEST_F(WelcomeFlowTest, APageGoneWhileTheSharedFoldersPageIsOpenFinishesNothing)
{
    toLastSlide();
    state().pressButton();
    ASSERT_TRUE(sharedFoldersPage);
    // The state is destroyed while its flow still waits for the page's answer. Closing the page
    // then must not resume into the deleted state, and the finish must not run.
    welcome.reset();
    sharedFoldersPage->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
}

TEST_F(WelcomeFlowTest, ADoubleNextMovesOneSlideAndTheWheelMovesAtMostOne)
{
    QSignalSpy moves(&state(), &WelcomePageState::slideMoveStarted);
    state().pressButton();
    // This press comes while the first move is running, so it is dropped and not queued: the index
    // stays at 1 and one move is reported.
    state().pressButton();
    EXPECT_EQ(state().pageIndex(), 1);
    EXPECT_TRUE(state().animating());
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves[0], (QVariantList { 0, true })) << "from the first slide, back to the top";
    // A turn during the move is swallowed: taken, but no slide moves.
    EXPECT_TRUE(state().wheel(0, 120, false));
    EXPECT_EQ(state().pageIndex(), 1);
    ASSERT_TRUE(spinUntil([&] { return !state().animating(); }));

    // From slide 1 of 3 the allowed targets are 0 and 2. The current slide, 3 (one past the end)
    // and -1 are refused without starting a move.
    EXPECT_FALSE(state().animateToWelcomePage(3, 1));
    EXPECT_FALSE(state().animateToWelcomePage(3, 3));
    EXPECT_FALSE(state().animateToWelcomePage(3, -1));

    struct Case {
        const char* name;
        int start;
        double dx, dy;
        bool overSlides, canScroll;
        bool claimed;
        int end;
    };
    // A positive dy goes to the next slide and a negative one back; at either end the turn is not
    // claimed. The axis with the larger movement decides: with dx -200 and dy 40 the flow goes
    // from 1 back to 0. When the page can scroll, a turn is claimed only with the pointer over the
    // slides.
    const Case cases[] = {
        { "down on the first slide", 0, 0, 120, false, false, true, 1 },
        { "up on the first slide", 0, 0, -120, false, false, false, 0 },
        { "down on the last slide", 2, 0, 120, false, false, false, 2 },
        { "up on the last slide", 2, 0, -120, false, false, true, 1 },
        { "sideways, the larger axis", 1, -200, 40, true, true, true, 0 },
        { "no movement", 1, 0, 0, true, false, false, 1 },
        { "a page that scrolls, pointer beside the slides", 0, 0, 120, false, true, false, 0 },
        { "a page that scrolls, pointer over the slides", 0, 0, 120, true, true, true, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state().setPageIndex(c.start);
        state().setPointerOverSlides(c.overSlides);
        EXPECT_EQ(state().wheel(c.dx, c.dy, c.canScroll), c.claimed);
        EXPECT_EQ(state().pageIndex(), c.end);
        // Without this wait the next case's turn would fall into the running move and be
        // swallowed, whatever the table says.
        ASSERT_TRUE(spinUntil([&] { return !state().animating(); }));
    }
}

TEST_F(WelcomeFlowTest, TheLanguageMenuNamesEachLanguageInItselfAndAChoiceIsStored)
{
    // Declared first, so English comes back even when an ASSERT below ends the test early.
    BackToEnglish restore;
    const QVariantList before = state().languages();
    ASSERT_EQ(before.size(), 22);
    EXPECT_EQ(before[0].toMap()[QStringLiteral("name")], QStringLiteral("English"));
    EXPECT_EQ(before[20].toMap()[QStringLiteral("tag")], QStringLiteral("zh-Hans"));
    // Until every language is loaded a language shows its tag.
    EXPECT_EQ(before[20].toMap()[QStringLiteral("name")], QStringLiteral("zh-Hans"));
    // Entries 20 and 21 share the short code, so a code does not identify a language; the tag
    // does.
    EXPECT_EQ(before[20].toMap()[QStringLiteral("code")], QStringLiteral("ZH"));
    EXPECT_EQ(before[21].toMap()[QStringLiteral("code")], QStringLiteral("ZH"));
    // Nothing has been chosen yet: the stored tag is empty while the current one already says
    // which language is shown.
    EXPECT_EQ(state().storedLocaleTag(), QString());
    EXPECT_EQ(state().currentLocaleTag(), QStringLiteral("en"));
    ASSERT_TRUE(spinUntil(
        [&] { return state().languages()[3].toMap()[QStringLiteral("name")] == QStringLiteral("Deutsch"); }));

    runVoidTask(state().chooseWelcomeLanguage(AppLocale::de));
    EXPECT_EQ(state().storedLocaleTag(), QStringLiteral("de"));
    EXPECT_EQ(state().currentLocaleTag(), QStringLiteral("de"));
    EXPECT_EQ(persistence().store().readString(QStringLiteral("locale")), QStringLiteral("de"));
    // The text only has to differ from the English one, so a reworded German translation does not
    // break the test.
    EXPECT_NE(currentTranslations()->textAt(u"welcome.next"), QStringLiteral("Next"));
    EXPECT_EQ(trayRebuilds, 1);
}

TEST_F(WelcomeFlowTest, TheRootStoresWelcomeCompletedBeforeUncoveringTheHome)
{
    // The fixture owns the persistence service, so the shared pointer gets a deleter that does
    // nothing; the default one would delete it a second time.
    AppRootModel root(std::shared_ptr<PersistenceService>(&persistence(), [](PersistenceService*) {}));
    ASSERT_TRUE(root.showWelcome());
    // No finish function is passed here, so the fixture's counter plays no part; the root is what
    // the flow reports to once setWelcome() has joined them.
    auto* flow = new WelcomePageState({ &container(), &navigator, &snackBar, {}, {}, {}, {} });
    root.setWelcome(flow);
    EXPECT_EQ(root.welcome(), flow);
    // The value is read inside the signal, at the moment the home is uncovered. A check after the
    // wait would also pass if the storing came second.
    bool storedWhenUncovered = false;
    QObject::connect(&root, &AppRootModel::showWelcomeChanged, &root,
        [&] { storedWhenUncovered = persistence().readWelcomeCompleted(); });
    flow->close();
    ASSERT_TRUE(spinUntil([&] { return !root.showWelcome(); }));
    EXPECT_TRUE(storedWhenUncovered);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WelcomeFlowTest, WhenWelcomeCompletedCannotBeStoredTheWelcomeStaysAndSaysWhy)
{
    // The preferences file would go inside a plain file: every write fails.
    const QString blocker
        = testRoot() + QStringLiteral("/welcome-blocker-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The inner block closes the file before the store is opened on a path below it.
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto unwritable = std::make_shared<PersistenceService>(
        PreferencesStore::open(blocker + QStringLiteral("/Wendaro/preferences.json")));
    AppRootModel root(unwritable);
    ASSERT_TRUE(root.showWelcome());
    auto* flow = new WelcomePageState({ &container(), &navigator, &snackBar, {}, {}, {}, {} });
    root.setWelcome(flow);
    CapturedLog log;

    flow->close();
    ASSERT_TRUE(spinUntil([&] { return !flow->busy(); }));
    EXPECT_TRUE(root.showWelcome());
    EXPECT_TRUE(snackBar.visible());
    // The person reads the generic text; why the folder could not be made is in the log.
    EXPECT_EQ(snackBar.message(), QStringLiteral("Error"));
    EXPECT_TRUE(log.has({ "Finishing the welcome failed", "Could not create the folder" }))
        << log.text().toStdString();
    // Nothing reached the disk: the next start shows the welcome again.
    EXPECT_FALSE(
        PersistenceService(PreferencesStore::open(blocker + QStringLiteral("/Wendaro/preferences.json")))
            .readWelcomeCompleted());
    // It is not stuck: a second try stores again, and stays for the same reason.
    flow->close();
    ASSERT_TRUE(spinUntil([&] { return !flow->busy(); }));
    EXPECT_TRUE(root.showWelcome());
}

TEST_F(WelcomeFlowTest, ShownAgainFromTheSettingsItClosesWithTrueAndStoresNothing)
{
    // With a folder already shared, "Get started" ends the flow directly and no shared-folders
    // page comes between.
    share(folder(QStringLiteral("Music")));
    QPointer<WelcomePageState> shown;
    QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [&shown](AppRoute* route) {
        if (auto* flow = qobject_cast<WelcomePageState*>(route->state()))
            shown = flow;
    });
    // A QCoro task starts running when it is called, so the page is already open on the next line
    // although nobody has awaited the task yet.
    QCoro::Task<bool> showing = openWelcomePage(container(), navigator, snackBar);
    ASSERT_TRUE(shown);
    EXPECT_EQ(navigator.top()->transition(), kWelcomeAgainTransition);
    shown->setPageIndex(2);
    shown->pressButton();
    // The press has ended the flow, so the task can be run to its end; its result is the true that
    // the page closed with.
    EXPECT_TRUE(runTask(std::move(showing)));
    EXPECT_EQ(opened, QStringList { "WelcomePage" });
    EXPECT_FALSE(persistence().readWelcomeCompleted());
}

TEST_F(WelcomeFlowTest, TheSettingsRowsOpenTheSharedFoldersPageWithFoldersToOpenAndTheWelcomeAgain)
{
    // The opener has to be installed before the request is emitted below, since it is what answers
    // that signal.
    installWelcomeAgainOpener(container(), navigator, snackBar);
    auto showing = openSharedFoldersPage(
        container(), navigator, snackBar, QStringLiteral("Shared folders"), nullptr, true);
    Q_UNUSED(showing);
    ASSERT_TRUE(sharedFoldersPage);
    EXPECT_EQ(sharedFoldersPage->title(), QStringLiteral("Shared folders"));
    EXPECT_TRUE(sharedFoldersPage->list()->rowsOpenFolder());
    sharedFoldersPage->close();
    Q_EMIT container().read(settingsPageRequestsProvider).welcomeAgainRequested();
    EXPECT_EQ(opened, (QStringList { "SharedFoldersPage", "WelcomePage" }));
}

TEST_F(WelcomeFlowTest, AMoveLastsUntilThePagerSaysItEnded)
{
    holdMoves = true;
    ASSERT_TRUE(state().animateToWelcomePage(3, 1));
    // However long the pager takes (a busy machine, a slow frame), the move runs until its end
    // is reported, and a press meanwhile falls into it.
    EXPECT_FALSE(spinUntil(
        [&] { return !state().animating(); }, std::chrono::milliseconds(state().animationDuration() + 300)));
    state().pressButton();
    EXPECT_EQ(state().pageIndex(), 1);
    state().slideMoveEnded();
    EXPECT_FALSE(state().animating());
    state().pressButton();
    // The index changes as soon as the move starts, so the state already counts as being on the
    // last slide while the slide is still moving. A press now could be taken for "Get started".
    EXPECT_EQ(state().pageIndex(), 2);
    // Pressed again on the way to the last slide: nothing finishes.
    state().pressButton();
    spinUntil([&] { return finished > 0; }, std::chrono::milliseconds(100));
    EXPECT_EQ(finished, 0);
    state().slideMoveEnded();

    // A pager that goes away mid-move ends it; without a pager nothing moves.
    state().setPagerAttached(false);
    EXPECT_FALSE(state().animating());
    EXPECT_FALSE(state().animateToWelcomePage(3, 1));
    // Upwards from the last slide would normally go to slide 1, as the table of wheel cases shows;
    // without a pager the index stays at 2.
    state().wheel(0, -120, false);
    EXPECT_EQ(state().pageIndex(), 2);
}

} // namespace
} // namespace wendaro
