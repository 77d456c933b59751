/*
 * The test renders the home shell and the about page in each look and size, saves every picture
 * and checks it for layout, colour and readable text. Each combination gets a new harness and
 * shell, so no state carries over. The steps depend on each other: choose the tab, push the page
 * if wanted, wait for an item that proves the view is there, then grab the window.
 */
#include "screens/app/home_shell_fixture.h"
#include "screens/app/home_tab_page_state.h"
#include "screens/support/readable_texts.h"
#include "screens/support/screenshot_looks.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

struct Shot {
    const char* name;
    QSize size;
    HomeTab tab;
    // About pushed as a page of its own over the shell.
    bool aboutAsPage;
    // Object name waited for before the grab. It also checks the layout: the shell must show
    // "bottomBar" at width 600 and "sideBar" at width 1000.
    const char* readyItem;
};

// On a real X server only (tests/shell/home_screenshots_test.sh): the pictures go to the
// folder the script names.
TEST(HomeScreenshots, TheShellAndAboutDrawCompactAndWideInBothThemesAndDirections)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    // Declared outside the loops, so English returns even when a failed assertion leaves the test
    // early.
    const BackToEnglish english;
    const Shot shots[] = {
        { "shell_compact", QSize(600, 720), HomeTab::browse, false, "bottomBar" },
        { "shell_wide", QSize(1000, 720), HomeTab::devices, false, "sideBar" },
        { "about_wide", QSize(1000, 720), HomeTab::about, false, "aboutPlatforms" },
        { "about_page", QSize(600, 720), HomeTab::browse, true, "aboutPlatforms" },
    };
    for (const Look& look : screenshotLooks()) {
        for (const Shot& shot : shots) {
            const QString name = QStringLiteral("%1_%2.png").arg(QLatin1String(shot.name), look.suffix());
            SCOPED_TRACE(name.toStdString());
            // Declared before the shell so that it is destroyed after it: the shell's destructor
            // still dismisses routes on this harness's navigator.
            ViewHarness harness({ look.dark, look.localeTag, shot.size });
            ShownHomeShell home(harness);
            ASSERT_TRUE(harness.waitFor(QStringLiteral("homePage")));
            home.shell->setHomeTab(int(shot.tab));
            if (shot.aboutAsPage)
                home.shell->chooseDestination(int(HomeTab::about), true);
            ASSERT_TRUE(harness.waitFor(QString::fromLatin1(shot.readyItem)));
            if (QQuickItem* sideBar = harness.find(QStringLiteral("sideBar"))) {
                EXPECT_EQ(sideBar->width(), 220);
                const qreal start = sideBar->mapToScene(QPointF(0, 0)).x();
                // The bar stands where reading starts: in Arabic at 1000 - 220 = 780, otherwise at
                // 0.
                EXPECT_EQ(start, look.localeTag == QLatin1String("ar") ? shot.size.width() - 220 : 0);
            }
            QTest::qWait(100);
            const QImage image = harness.window().grabWindow();
            ASSERT_FALSE(image.isNull());
            // The grab is in device pixels: 600 by 720 at a ratio of 2 gives 1200 by 1440.
            EXPECT_EQ(image.size(), shot.size * harness.window().devicePixelRatio());
            // A window that has drawn nothing still gives a valid image of the right size, but
            // with hardly any colours.
            EXPECT_GT(distinctColours(image), 20);
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
            // About pushed as a page covers the shell, whose texts it hides.
            QQuickItem* scope = shot.aboutAsPage ? harness.find(QStringLiteral("homeTabPage"))
                                                 : harness.window().contentItem();
            ASSERT_TRUE(scope);
            const QStringList unreadable = unreadableTexts(harness.window(), image, scope);
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
        }
    }
}

} // namespace
} // namespace wendaro
