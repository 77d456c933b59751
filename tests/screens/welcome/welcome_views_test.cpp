/*
 * Drives the shared-folders page and the welcome page as a user would: a ViewHarness shows them,
 * items are looked up by name, clicked, and their text, place and state read back. The open
 * functions return tasks that the tests hold while the page is up. Changes reach the views through
 * the event loop, so a step that depends on one spins or waits first. The views have to be gone
 * before the container that serves them, which shapes how each test tears down. The last test
 * draws the pages to image files and checks that their texts can be read.
 */
#include "core/persistence/store_test_support.h"
#include "hosting/roots/shared_roots_fixture.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/motion.h"
#include "screens/folders/shared_folders_page_opener.h"
#include "screens/support/answering_folder_picker.h"
#include "screens/support/readable_texts.h"
#include "screens/support/screenshot_looks.h"
#include "screens/support/view_harness.h"
#include "screens/welcome/welcome_page_state.h"
#include "support/test_env.h"
#include "translations/locale_settings.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// A null item gives a marker text, so a lookup that finds nothing fails the comparison with a
// readable message instead of crashing the test.
QString textOf(QQuickItem* item)
{
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

// Puts the language back in a destructor because a failed ASSERT returns from the test early.
// Without it the chosen language would leak into tests that compare English texts.
struct EnglishAfterwards {
    ~EnglishAfterwards() { runTask(localeSettings().setLocaleFromTag(QStringLiteral("en"))); }
};

// A view harness over the shared-roots fixture's container; the views go before it.
class WelcomeViews : public SharedRootsTest {
protected:
    explicit WelcomeViews(ViewHarness::Options options = {})
        : harness(std::make_unique<ViewHarness>(options))
    {
    }
    // This body runs before the base class's destructor, so the container still exists while the
    // views are torn down. Sending the deferred deletes here finishes objects released with
    // deleteLater now, not at some later turn of the event loop when the container is gone.
    ~WelcomeViews() override
    {
        harness.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The task ends once the page has been closed, so the caller keeps it and runs it to its end
    // last.
    QCoro::Task<void> openSharedFolders()
    {
        return openSharedFoldersPage(
            container(), harness->navigator(), harness->snackBar(), std::nullopt, picker);
    }

    std::unique_ptr<ViewHarness> harness;
    // Shared with the page, so a test can set the answer after the page is open and before the
    // click that asks for it.
    std::shared_ptr<AnsweringFolderPicker> picker = std::make_shared<AnsweringFolderPicker>();
};

TEST_F(WelcomeViews, ASlidingPageComesInOnceFromTheEndEdgeAndThenStaysPut)
{
    EnglishAfterwards english;
    for (const char* tag : { "en", "ar" }) {
        SCOPED_TRACE(tag);
        const bool rtl = QLatin1String(tag) == QLatin1String("ar");
        // Without this the new harness would be built while the old one still lives, since the
        // assignment drops the old one only afterwards.
        harness.reset();
        harness = std::make_unique<ViewHarness>(
            ViewHarness::Options { false, QString::fromLatin1(tag), QSize(600, 500) });
        QCoro::Task<void> shown = openSharedFoldersPage(container(), harness->navigator(),
            harness->snackBar(), std::nullopt, picker, false, kWelcomeSharedFoldersTransition);
        // Looks the page up anew on every call, because its views may have been made again since.
        // The (-1, -1) for a missing page fails every check below: it is neither (0, 0) nor 300 or
        // more to either side.
        const auto placeOfPage = [&] {
            QQuickItem* page = harness->find(QStringLiteral("sharedFoldersPage"));
            return page ? page->mapToScene(QPointF(0, 0)) : QPointF(-1, -1);
        };
        // Not drawn in place first: it starts at the end edge.
        const double start = placeOfPage().x();
        // 300 is half the window's width of 600. In English the end edge is on the right, so x has
        // to be at least 300; in Arabic it is on the left, so x has to be -300 or less.
        EXPECT_TRUE(rtl ? start <= -300 : start >= 300) << start;
        ASSERT_TRUE(harness->waitFor(QStringLiteral("sharedFoldersPage")));
        EXPECT_EQ(placeOfPage(), QPointF(0, 0));

        // A dialog over it makes the stack's views again; the page does not come in again, and
        // a window that changes size keeps it in place.
        auto asking = showConfirmDialog(harness->navigator(), QStringLiteral("Sure?"));
        ASSERT_TRUE(harness->waitFor(QStringLiteral("dialogTitle")));
        EXPECT_EQ(placeOfPage(), QPointF(0, 0));
        harness->window().resize(800, 600);
        // The new size arrives through the event loop. The further wait gives a page that wrongly
        // slid in again the time to be caught out of place.
        ASSERT_TRUE(spinUntil([&] { return harness->window().width() == 800; }));
        QTest::qWait(100);
        EXPECT_EQ(placeOfPage(), QPointF(0, 0));
        // Closes the dialog and the page together; the wait lets that work run before the next
        // language replaces the harness.
        harness->navigator().dismissAll();
        QTest::qWait(50);
    }
}

TEST_F(WelcomeViews, TheSharedFoldersPageFollowsItsListAndEnablesDoneOnceOneIsShared)
{
    QCoro::Task<void> shown = openSharedFolders();
    ASSERT_TRUE(harness->waitFor(QStringLiteral("sharedFoldersPage")));
    EXPECT_EQ(textOf(harness->find(QStringLiteral("sharedFoldersTitle"))), QStringLiteral("Wendaro"));
    EXPECT_EQ(textOf(harness->find(QStringLiteral("noSharedFolders"))), QStringLiteral("No shared folders"));
    EXPECT_FALSE(harness->find(QStringLiteral("bottomActionButton"))->isEnabled());
    // The button fits one line of its 22 px label with 32 to spare: taller than the least 48.
    QFont label = QGuiApplication::font();
    label.setPixelSize(22);
    // For example, a font height of 26 gives 26 + 32 = 58, which wins over the minimum of 48.
    const double expected = std::max(48.0, std::ceil(QFontMetricsF(label).height() + 32));
    // Guards the check below: with a font height of 16 or less the minimum would win, and the
    // label's share would go untested.
    EXPECT_GT(expected, 48);
    EXPECT_NEAR(harness->find(QStringLiteral("bottomActionButton"))->height(), expected, 2);

    // Set before the click, since the click is what asks the picker.
    picker->answer = folder(QStringLiteral("Photos"));
    harness->click(QStringLiteral("addSharedFolderButton"));
    // Two waits: first for the stored settings to hold the folder, then for the list to show its
    // row. Both are ASSERTs because the lines below rely on that row.
    ASSERT_TRUE(spinUntil([&] { return settings().state().sharedRoots.size() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return harness->find(QStringLiteral("sharedFolderRow_0")); }));
    EXPECT_EQ(textOf(harness->find(QStringLiteral("sharedFolderName"))), QStringLiteral("Photos"));
    EXPECT_EQ(textOf(harness->find(QStringLiteral("sharedFolderPath"))), folder(QStringLiteral("Photos")));
    EXPECT_FALSE(harness->find(QStringLiteral("noSharedFolders")));
    EXPECT_TRUE(harness->find(QStringLiteral("bottomActionButton"))->isEnabled());
    // A tap on the row does nothing on this page.
    harness->click(QStringLiteral("sharedFolderRow_0"));
    // Something that must not happen can only be checked after giving it time to happen.
    QTest::qWait(50);
    EXPECT_TRUE(desktop().opened.isEmpty());

    harness->click(QStringLiteral("removeSharedFolderButton"));
    ASSERT_TRUE(spinUntil([&] { return harness->find(QStringLiteral("noSharedFolders")); }));
    EXPECT_FALSE(harness->find(QStringLiteral("bottomActionButton"))->isEnabled());
    harness->click(QStringLiteral("closeIconButton"));
    // Closing the page has to finish its task. runVoidTask throws if it has not ended within 20
    // seconds, and passes on an exception the task ended with.
    runVoidTask(std::move(shown));
}

TEST_F(WelcomeViews, TheWelcomePageStepsThroughItsSlidesAndNamesLinuxComputers)
{
    share(folder(QStringLiteral("Music")));
    QPointer<WelcomePageState> flow;
    // Connected before the page is opened, or the signal for its route would be missed. A later
    // route with another kind of state would set the pointer to null.
    QObject::connect(&harness->navigator(), &AppNavigator::routeOpened, &harness->navigator(),
        [&flow](AppRoute* route) { flow = qobject_cast<WelcomePageState*>(route->state()); });
    QCoro::Task<bool> shown = openWelcomePage(container(), harness->navigator(), harness->snackBar());
    ASSERT_TRUE(harness->waitFor(QStringLiteral("welcomePage")));
    ASSERT_TRUE(flow);
    EXPECT_EQ(textOf(harness->find(QStringLiteral("welcomeIntro"))),
        QStringLiteral("Connect directly to folders shared by Mac, Windows, or Linux computers over your "
                       "local network."));
    EXPECT_EQ(textOf(harness->find(QStringLiteral("welcomeLanguageName"))), QStringLiteral("English"));
    // Catches a pager that is present but squeezed flat by the layout.
    EXPECT_GT(harness->find(QStringLiteral("welcomePager"))->height(), 100);
    for (const char* label : { "Next", "Next", "Get started" }) {
        SCOPED_TRACE(label);
        // The label is read and the button clicked only once the slide has come to rest, so that
        // each click counts for the slide it is meant for.
        ASSERT_TRUE(spinUntil([&] { return !flow->animating(); }));
        EXPECT_EQ(textOf(harness->find(QStringLiteral("bottomActionButton"))), QString::fromLatin1(label));
        harness->click(QStringLiteral("bottomActionButton"));
    }
    // With a folder already shared, the third click alone ends the welcome, and its task answers
    // true.
    EXPECT_TRUE(runTask(std::move(shown)));
}

TEST_F(WelcomeViews, ChoosingALanguageInTheMenuRelabelsThePage)
{
    EnglishAfterwards english;
    QPointer<WelcomePageState> flow;
    QObject::connect(&harness->navigator(), &AppNavigator::routeOpened, &harness->navigator(),
        [&flow](AppRoute* route) { flow = qobject_cast<WelcomePageState*>(route->state()); });
    QCoro::Task<bool> shown = openWelcomePage(container(), harness->navigator(), harness->snackBar());
    ASSERT_TRUE(harness->waitFor(QStringLiteral("welcomePage")));
    // The fourth entry has to exist from the start; only its name is waited for.
    ASSERT_TRUE(spinUntil(
        [&] { return flow->languages()[3].toMap()[QStringLiteral("name")] == QStringLiteral("Deutsch"); }));
    harness->click(QStringLiteral("welcomeLanguageMenu"));
    harness->click(QStringLiteral("welcomeLanguage_de"));
    ASSERT_TRUE(
        spinUntil([&] { return textOf(harness->find(QStringLiteral("welcomeLanguageName"))) == "Deutsch"; }));
    // The expected label comes from the translations in use, so rewording the German text does not
    // break the test.
    EXPECT_EQ(textOf(harness->find(QStringLiteral("bottomActionButton"))),
        currentTranslations()->textAt(u"welcome.next"));
    // Without this, a switch that left both the page and the translations in English would pass
    // the check above.
    EXPECT_NE(textOf(harness->find(QStringLiteral("bottomActionButton"))), QStringLiteral("Next"));
    // The choice has to be stored as well as shown.
    EXPECT_EQ(persistence().store().readString(QStringLiteral("locale")), QStringLiteral("de"));
}

// In the compact window the last slide in German runs on under the bottom button: the page
// shows its scroll bar for as long as it does, and scrolled to its end nothing is hidden. In a
// window tall enough no scroll bar is shown.
TEST(WelcomeLayoutViews, AWelcomeThatRunsOnUnderItsButtonShowsThatItScrolls)
{
    const EnglishAfterwards english;
    struct Case {
        const char* tag;
        QSize size;
        bool runsOn;
    };
    for (const Case& c : { Case { "de", QSize(690, 600), true }, Case { "en", QSize(820, 1000), false } }) {
        SCOPED_TRACE(c.tag);
        // Declared before the harness and made afresh for each case, so no stored setting carries
        // over and the container outlives the views.
        ProviderContainer container(
            { persistenceProvider.overrideWithValue(std::make_shared<PersistenceService>(freshStore())) });
        auto shownIn = std::make_unique<ViewHarness>(
            ViewHarness::Options { false, QString::fromLatin1(c.tag), c.size });
        ViewHarness& harness = *shownIn;
        QPointer<WelcomePageState> flow;
        QObject::connect(&harness.navigator(), &AppNavigator::routeOpened, &harness.navigator(),
            [&flow](AppRoute* route) { flow = qobject_cast<WelcomePageState*>(route->state()); });
        QCoro::Task<bool> shown = openWelcomePage(container, harness.navigator(), harness.snackBar());
        ASSERT_TRUE(harness.waitFor(QStringLiteral("welcomePager")));
        ASSERT_TRUE(flow);
        // Indexes count from 0, so 2 is the third and last slide.
        flow->setPageIndex(2);
        QTest::qWait(200);
        QQuickItem* button = harness.find(QStringLiteral("bottomActionButton"));
        QQuickItem* indicator = harness.find(QStringLiteral("welcomeIndicator"));
        QQuickItem* scroller = harness.find(QStringLiteral("welcomeScroller"));
        QQuickItem* bar = harness.find(QStringLiteral("pageScrollBar"));
        ASSERT_TRUE(button && indicator && scroller && bar);
        const auto bottomOf
            = [](QQuickItem* item) { return item->mapToScene(QPointF(0, item->height())).y(); };
        const qreal buttonTop = button->mapToScene(QPointF(0, 0)).y();
        // Compares two truths, so it checks both cases: the indicator has to reach below the
        // button's top in the small window and must not in the tall one.
        EXPECT_EQ(bottomOf(indicator) > buttonTop, c.runsOn)
            << bottomOf(indicator) << " against " << buttonTop;
        // The style shows a scroll bar for a moment after each move; one that stays is the sign.
        constexpr int alwaysOn = 2; // ScrollBar.AlwaysOn
        EXPECT_EQ(bar->property("policy").toInt() == alwaysOn, c.runsOn);
        QQuickItem* handle = bar->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(handle);
        // Nor does it flash up as the page is laid out.
        if (!c.runsOn)
            EXPECT_EQ(handle->opacity(), 0);
        if (c.runsOn) {
            EXPECT_TRUE(spinUntil([&] { return handle->opacity() == 1; })) << "no sign that the page scrolls";
            // It ends above the button.
            EXPECT_LE(bottomOf(bar) - bar->property("bottomPadding").toReal(), buttonTop + 1);
        }
        // Scrolls straight to the end: content 700 high in a view of 600 gives 100, and content
        // that fits gives 0 instead of a negative offset.
        scroller->setProperty(
            "contentY", std::max(0.0, scroller->property("contentHeight").toReal() - scroller->height()));
        QTest::qWait(50);
        EXPECT_LE(bottomOf(indicator), buttonTop);
        EXPECT_LE(bottomOf(harness.find(QStringLiteral("welcomeSlide_2"))), buttonTop);
        // The views go before this round's container. From here on the harness reference and the
        // item pointers are dead.
        shownIn.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// On a real X server only (tests/shell/welcome_screenshots_test.sh): each welcome slide and
// the shared-folders page without and with folders.
TEST(WelcomeScreenshots, TheWelcomeSlidesAndTheSharedFoldersPageDrawInBothThemesAndDirections)
{
    const QString out = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (out.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(out);
    const EnglishAfterwards english;
    // Lets the test build the fixture by hand, a new one for each picture. TestBody is pure
    // virtual in the base and needs a body, and the using lines make protected members public.
    struct Fixture : SharedRootsTest {
        void TestBody() override { }
        using SharedRootsTest::container;
        using SharedRootsTest::folder;
        using SharedRootsTest::share;
    };
    for (const Look& look : screenshotLooks()) {
        for (int shot = 0; shot < 7; ++shot) {
            static const char* const names[] = { "welcome_1", "welcome_2", "welcome_3",
                "shared_folders_empty", "shared_folders", "welcome_not_stored", "welcome_language_menu" };
            const QString name = QStringLiteral("%1_%2.png").arg(QLatin1String(names[shot]), look.suffix());
            SCOPED_TRACE(name.toStdString());
            // Declared before the harness, so it outlives the views even when an ASSERT leaves
            // early. Being new each time, it keeps folders shared for one picture out of the next.
            Fixture roots;
            auto harness = std::make_unique<ViewHarness>(
                ViewHarness::Options { look.dark, look.localeTag, QSize(600, 720) });
            QPointer<WelcomePageState> flow;
            QObject::connect(&harness->navigator(), &AppNavigator::routeOpened, &harness->navigator(),
                [&flow](AppRoute* route) {
                    // Assigned only for a welcome state, so routes of other pages leave the
                    // pointer as it was.
                    if (auto* state = qobject_cast<WelcomePageState*>(route->state()))
                        flow = state;
                });
            // At most one of the two is filled; they sit outside the branches so that the task
            // lives until the picture is taken.
            std::optional<QCoro::Task<bool>> welcome;
            std::optional<QCoro::Task<void>> folders;
            // The item whose appearance tells that the page is ready to be drawn; the branches
            // below replace it where another one comes last.
            const char* ready = "welcomePager";
            QStringList readable { QStringLiteral("welcomeHeadline"), QStringLiteral("welcomeIntro") };
            if (shot == 5) {
                // The first start's welcome whose "welcome_completed" could not be stored.
                WelcomePageState::Services services { &roots.container(), &harness->navigator(),
                    &harness->snackBar(), {}, {}, {}, {} };
                services.finish = []() -> QCoro::Task<void> {
                    throw std::runtime_error("Could not write /home/user/.config/Wendaro/preferences.json: "
                                             "No space left on device");
                    // Never reached, but it makes the lambda a coroutine: the exception is then
                    // kept in the task and surfaces where that is awaited, not at the call.
                    co_return;
                };
                auto* failing = new WelcomePageState(std::move(services));
                harness->navigator().push(
                    AppRoute::Kind::page, QStringLiteral("WelcomePage"), failing, true, RouteTransition {});
                failing->setPageIndex(2);
                ASSERT_TRUE(harness->waitFor(QStringLiteral("welcomePager")));
                // Closing runs the failing finish, and the message it leads to is what the wait
                // below looks for.
                failing->close();
                ready = "snackBarMessage";
                readable.append(QStringLiteral("snackBarMessage"));
            } else if (shot < 3 || shot == 6) {
                welcome = openWelcomePage(roots.container(), harness->navigator(), harness->snackBar());
                // Checked without any wait: the route has to be opened within the call itself.
                ASSERT_TRUE(flow);
                flow->setPageIndex(shot == 6 ? 0 : shot);
                // The open menu covers the slide: its own list is checked below.
                if (shot == 6)
                    readable.clear();
            } else {
                if (shot == 4) {
                    roots.share(roots.folder(QStringLiteral("Photos")));
                    roots.share(roots.folder(QStringLiteral("Music and a rather long folder name")));
                    // Rows count from 0, so this is the second folder's row, and both are there
                    // once it shows.
                    ready = "sharedFolderRow_1";
                } else {
                    ready = "noSharedFolders";
                }
                folders = openSharedFoldersPage(
                    roots.container(), harness->navigator(), harness->snackBar(), std::nullopt);
                readable = { QStringLiteral("sharedFoldersTitle"), QStringLiteral("sharedFoldersIntro"),
                    QStringLiteral("sharedFoldersHint") };
                readable.append(
                    shot == 4 ? QStringLiteral("sharedFolderName") : QStringLiteral("noSharedFolders"));
            }
            ASSERT_TRUE(harness->waitFor(QString::fromLatin1(ready)));
            if (shot == 6) {
                // The menu's list opens over the page, in the window's overlay.
                QQuickItem* menu = harness->find(QStringLiteral("welcomeLanguageMenu"));
                ASSERT_TRUE(menu);
                QMetaObject::invokeMethod(menu->property("popup").value<QObject*>(), "open");
                ready = "welcomeLanguage_de";
                ASSERT_TRUE(harness->waitFor(QString::fromLatin1(ready)));
            }
            // Lets movements and fades end, so that the picture shows the page at rest.
            QTest::qWait(900);
            const QImage image = harness->window().grabWindow();
            ASSERT_FALSE(image.isNull());
            // A blank or barely drawn window would have only a few colours.
            EXPECT_GT(distinctColours(image), 20);
            expectReadable(*harness, image, readable);
            EXPECT_TRUE(image.save(out + QLatin1Char('/') + name));
            // The language menu's list, the current slide (those beside it peek in faded)
            // or the whole page.
            QQuickItem* scope = shot == 6
                ? readingScopeOf(harness->window(), harness->find(QString::fromLatin1(ready)))
                : shot < 3 || shot == 5
                ? harness->find(QStringLiteral("welcomeSlide_%1").arg(std::min(shot, 2)))
                : harness->window().contentItem();
            ASSERT_TRUE(scope);
            // Goes over the texts found in the scope, where the check above covers only the named
            // ones. For the picture of the failed store, number 5, the scope is slide 2, the one
            // it was set to.
            const QStringList unreadable = unreadableTexts(harness->window(), image, scope);
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
            harness.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

} // namespace
} // namespace wendaro
