/*
 * Shows the home shell in a window and checks, by object name, which bars, buttons and
 * destinations are there and where they stand. The tests change the frame by resizing the window
 * across the 700 pixel bound and then act through clicks, reading the result from the shell or the
 * navigator. A resize takes effect in the event loop, so each one is followed by a wait for an
 * item that only the new frame has.
 */
#include "screens/app/home_shell_fixture.h"
#include "screens/app/home_tab_page_state.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

TEST(HomeShellView, BarsAndDrawerBelow700AndTheSideBarFrom700)
{
    ViewHarness harness({ false, QStringLiteral("en"), QSize(699, 600) });
    ShownHomeShell home(harness);
    ASSERT_TRUE(harness.waitFor(QStringLiteral("homePage")));
    EXPECT_TRUE(harness.find(QStringLiteral("appBar")));
    EXPECT_TRUE(harness.find(QStringLiteral("bottomBar")));
    EXPECT_TRUE(harness.find(QStringLiteral("settingsAction")));
    EXPECT_FALSE(harness.find(QStringLiteral("sideBar")));
    EXPECT_TRUE(harness.find(QStringLiteral("fab")));

    // The number in the item's name is the tab's index: 2 is Devices here, as 4 is About in the
    // side bar below.
    harness.click(QStringLiteral("bottomItem_2"));
    EXPECT_EQ(home.shell->tab(), HomeTab::devices);

    harness.window().resize(700, 600);
    ASSERT_TRUE(spinUntil([&] { return harness.find(QStringLiteral("sideBar")) != nullptr; }));
    // Looked up only after the wait, since the compact frame has no such item.
    QQuickItem* sideBar = harness.find(QStringLiteral("sideBar"));
    EXPECT_EQ(sideBar->width(), 220);
    EXPECT_EQ(sideBar->mapToScene(QPointF(0, 0)).x(), 0);
    EXPECT_FALSE(harness.find(QStringLiteral("appBar")));
    EXPECT_FALSE(harness.find(QStringLiteral("bottomBar")));

    harness.click(QStringLiteral("destination_4"));
    EXPECT_EQ(home.shell->tab(), HomeTab::about);
    EXPECT_FALSE(harness.find(QStringLiteral("fab")));
    EXPECT_TRUE(harness.waitFor(QStringLiteral("aboutPage")));
}

TEST(HomeShellView, TheFailedServerShowsInTheAppBarOrAsTheSixthDestination)
{
    ViewHarness harness({ false, QStringLiteral("en"), QSize(1000, 600) });
    ShownHomeShell home(harness);
    ASSERT_TRUE(harness.waitFor(QStringLiteral("homePage")));
    EXPECT_FALSE(harness.find(QStringLiteral("failureDestination")));
    // No server runs when the start step ends, which is what turns the failure on; before that the
    // destination is absent.
    runVoidTask(home.shell->runStartStep());
    ASSERT_TRUE(home.shell->serverFailure());
    EXPECT_TRUE(harness.waitFor(QStringLiteral("failureDestination")));

    harness.window().resize(600, 600);
    ASSERT_TRUE(spinUntil([&] { return harness.find(QStringLiteral("appBar")) != nullptr; }));
    EXPECT_TRUE(harness.find(QStringLiteral("failureAction")));
    // In the compact bar the failure takes the place of the settings button, so the two are not
    // shown together.
    EXPECT_FALSE(harness.find(QStringLiteral("settingsAction")));
    // The drawer's list has no failure destination.
    harness.click(QStringLiteral("menuButton"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("destination_0")));
    EXPECT_FALSE(harness.find(QStringLiteral("failureDestination")));
}

TEST(HomeShellView, TheRightToLeftSideBarStandsAtTheRightEdge)
{
    // Declared before the harness and therefore destroyed after it, when the Arabic view is
    // already gone.
    const BackToEnglish english;
    ViewHarness harness({ false, QStringLiteral("ar"), QSize(1000, 600) });
    ShownHomeShell home(harness);
    QQuickItem* sideBar = harness.waitFor(QStringLiteral("sideBar"));
    ASSERT_TRUE(sideBar);
    EXPECT_EQ(sideBar->width(), 220);
    // The bar is as wide as in a left-to-right window but starts at 780.
    EXPECT_EQ(sideBar->mapToScene(QPointF(0, 0)).x(), 1000 - 220);
    // Its backdrop is the window's pattern seen through the bar: shifted by where it stands.
    QQuickItem* pattern = harness.find(QStringLiteral("backgroundPatternFill"));
    ASSERT_TRUE(pattern);
    // The fill belongs to a bar that starts at 780, so it has to lie 780 pixels to the left of the
    // bar's own edge to begin at the window's 0 and line up with the pattern behind it.
    EXPECT_EQ(pattern->mapToScene(QPointF(0, 0)).x(), 0);
    EXPECT_EQ(pattern->width(), 1000);
}

TEST(HomeShellView, TheSideBarAndThePushedSettingsTitleBarStandOnTheFaintPattern)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The dark theme uses a slightly lower opacity, and the side bar and the title bar must
        // share the value.
        const double opacity = dark ? 0.93 : 0.95;
        ViewHarness harness({ dark, QStringLiteral("en"), QSize(1000, 600) });
        ShownHomeShell home(harness);
        QQuickItem* sideBarPattern = harness.waitFor(QStringLiteral("sideBarPattern"));
        ASSERT_TRUE(sideBarPattern);
        EXPECT_DOUBLE_EQ(sideBarPattern->opacity(), opacity);
        EXPECT_EQ(sideBarPattern->mapToScene(QPointF(0, 0)).x(), 0);
        EXPECT_EQ(harness.find(QStringLiteral("backgroundPatternFill"))->mapToScene(QPointF(0, 0)).x(), 0);

        // The compact frame pushes Settings as a page titled in its bar, with the shell's state.
        harness.window().resize(500, 700);
        ASSERT_TRUE(spinUntil([&] { return harness.find(QStringLiteral("settingsAction")) != nullptr; }));
        harness.click(QStringLiteral("settingsAction"));
        QQuickItem* titlePattern = harness.waitFor(QStringLiteral("titleBarPattern"));
        ASSERT_TRUE(titlePattern);
        EXPECT_DOUBLE_EQ(titlePattern->opacity(), opacity);
        EXPECT_EQ(harness.find(QStringLiteral("homeTabPageTitle"))->property("text").toString(),
            QStringLiteral("Settings"));
        // The pushed page shows the very object the shell holds for the Settings tab, not a second
        // one, so both frames work on one state.
        EXPECT_EQ(qobject_cast<HomeTabPageState*>(harness.navigator().top()->state())->tabState(),
            home.shell->tabState(int(HomeTab::settings)));
        EXPECT_TRUE(harness.waitFor(QStringLiteral("saveHistoryRow")));
        EXPECT_TRUE(harness.navigator().back());
    }
}

} // namespace
} // namespace wendaro
