/*
 * Draws the settings page and the dialogs opened from it in a real X window, saves a PNG of each
 * and checks that the drawing has enough colours and readable texts. A table of shots says how
 * each view is opened and which item tells that it is there; the test runs the table once per
 * look. One settings fixture with its stored values serves all shots, while each shot gets a
 * window of its own. A shot therefore has to leave no route, tooltip or colour behind that the
 * next one would meet.
 */
#include "screens/app/home_tab_page_state.h"
#include "screens/settings/accent_color_dialog.h"
#include "screens/settings/language_dialog.h"
#include "screens/settings/port_discovery_dialog.h"
#include "screens/settings/settings_fixture.h"
#include "screens/support/readable_texts.h"
#include "screens/support/screenshot_looks.h"
#include "screens/support/view_harness.h"
#include "transfers/history/recent_files_notifier.h"
#include "translations/locale_choice.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// One picture to take: `open` brings the view up in a fresh harness, and the item named by
// `readyItem` has to appear before the window is grabbed. The name is the first part of the PNG's
// file name, and its prefix also decides which texts are checked.
struct Shot {
    const char* name;
    QSize size;
    std::function<void(SettingsFixture&, ViewHarness&)> open;
    const char* readyItem;
};

// On a real X server only (tests/shell/settings_screenshots_test.sh).
TEST(SettingsScreenshots, ThePageAndItsDialogsDrawInBothThemesAndDirections)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    // Without a folder to write to there is nothing to do, and the pictures are meant to come from
    // an X server; a run on another platform is skipped, not failed.
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    SettingsFixture fixture;
    // With both addresses given the page has its feedback and homepage rows; without them these
    // rows are left out.
    fixture.links = { QStringLiteral("https://feedback.test/"), QStringLiteral("https://product.test/") };
    runVoidTask(fixture.settings().setDeviceName(QStringLiteral("Studio-PC")));
    // A history with one entry, so that the row that clears it is drawn enabled.
    RecentFileEntry entry;
    entry.id = QStringLiteral("e1");
    entry.fileName = QStringLiteral("a.txt");
    entry.timestamp = QDateTime::currentDateTimeUtc();
    runVoidTask(fixture.container.read(recentFilesProvider).addRecentEntry(entry));
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QString photos = shared.path() + QStringLiteral("/Photos from the summer holidays");
    ASSERT_TRUE(QDir().mkpath(photos));
    SharedRoot root;
    root.id = QStringLiteral("photos");
    root.displayName = QStringLiteral("Photos from the summer holidays");
    root.localPath = photos;
    runVoidTask(fixture.settings().setSharedRoots({ root }));

    const auto showPage = [](SettingsFixture& fixture, ViewHarness& harness) {
        SettingsPageState::Services services = fixture.services();
        services.navigator = &harness.navigator();
        services.snackBar = &harness.snackBar();
        harness.navigator().push(
            AppRoute::Kind::page, QStringLiteral("SettingsPage"), new SettingsPageState(services));
    };
    // Pushed from the compact frame: the title bar over its pattern, then the sections.
    const auto showAsPage = [](SettingsFixture& fixture, ViewHarness& harness) {
        SettingsPageState::Services services = fixture.services();
        services.navigator = &harness.navigator();
        services.snackBar = &harness.snackBar();
        auto* settings = new SettingsPageState(services);
        auto* page = new HomeTabPageState(HomeTab::settings, settings);
        // The inner state becomes a child of the page state, so it is deleted together with it.
        settings->setParent(page);
        harness.navigator().push(AppRoute::Kind::page, QStringLiteral("HomeTabPage"), page);
    };
    const std::vector<Shot> shots {
        { "settings_page_wide", QSize(1000, 900), showPage, "accentSwatch" },
        { "settings_page_compact", QSize(400, 900), showPage, "accentSwatch" },
        { "settings_as_page_compact", QSize(400, 900), showAsPage, "sharedFolderName" },
        { "port_discovery_dialog", QSize(600, 800),
            [](SettingsFixture& fixture, ViewHarness& harness) {
                auto showing
                    = showPortDiscoveryDialog(harness.navigator(), fixture.settings(), &harness.snackBar());
                Q_UNUSED(showing);
            },
            "scanRangeField" },
        // A help icon pointed at: its text in lines of 300 pixels at most below it.
        { "port_discovery_help", QSize(1000, 800),
            [](SettingsFixture& fixture, ViewHarness& harness) {
                auto showing
                    = showPortDiscoveryDialog(harness.navigator(), fixture.settings(), &harness.snackBar());
                Q_UNUSED(showing);
                QQuickItem* icon = harness.waitFor(QStringLiteral("scanRangeHelp"));
                if (!icon)
                    return;
                const QPoint centre
                    = icon->mapToScene(QPointF(icon->width() / 2, icon->height() / 2)).toPoint();
                // The pointer comes from 20 pixels beside the centre, so that the last move is a
                // real change of position over the icon.
                QTest::mouseMove(&harness.window(), centre + QPoint(20, -20));
                QTest::mouseMove(&harness.window(), centre);
            },
            "helpTooltipText" },
        { "accent_color_dialog", QSize(600, 800),
            [](SettingsFixture& fixture, ViewHarness& harness) {
                auto showing = showAccentColorDialog(harness.navigator(), fixture.settings(), std::nullopt);
                Q_UNUSED(showing);
            },
            "dynamicColorButton" },
        // Opened again on a stored shade: its swatch and the shade are marked.
        { "accent_color_dialog_stored", QSize(600, 800),
            [](SettingsFixture& fixture, ViewHarness& harness) {
                // Set here because the loop clears the accent colour just before it calls `open`;
                // a shade stored any earlier would be gone.
                runVoidTask(fixture.settings().setPrimaryColor(ArgbColor { 0xFF00796B }));
                auto showing = showAccentColorDialog(harness.navigator(), fixture.settings(), std::nullopt);
                Q_UNUSED(showing);
            },
            "dynamicColorButton" },
        { "language_dialog", QSize(600, 800),
            [](SettingsFixture& fixture, ViewHarness& harness) {
                LanguageDialogServices services;
                services.applyChoice = localeChoiceApplier(
                    fixture.container.read(persistenceProvider).store(), localeSettings());
                auto showing
                    = showLanguageDialog(harness.navigator(), fixture.settings(), localeSettings(), services);
                Q_UNUSED(showing);
            },
            "languageOption_zh-Hant" },
    };
    for (const Look& look : screenshotLooks()) {
        for (const Shot& shot : shots) {
            // A new window per shot, as theme, language and size are given when the harness is
            // made.
            ViewHarness harness({ look.dark, look.localeTag, shot.size });
            const QString name = QStringLiteral("%1_%2.png").arg(QLatin1String(shot.name), look.suffix());
            SCOPED_TRACE(name.toStdString());
            // The accent colour of a shot is its own: the others draw with the default.
            runVoidTask(fixture.settings().setPrimaryColor(std::nullopt));
            shot.open(fixture, harness);
            ASSERT_TRUE(harness.waitFor(QString::fromLatin1(shot.readyItem)));
            // The language names load on their own; the last one shows once all have.
            spinUntil([&] {
                // Without the language dialog there is no such item, and the wait ends at once.
                QQuickItem* last = harness.find(QStringLiteral("languageOption_zh-Hant"));
                return !last || !last->property("text").toString().isEmpty();
            });
            const QImage image = harness.window().grabWindow();
            ASSERT_FALSE(image.isNull());
            // A window that was never painted, or is one flat colour, would hold one or a few
            // colours.
            EXPECT_GT(distinctColours(image), 20);
            // Matches the three shots of the page itself, not those of the dialogs, whose names
            // begin otherwise.
            if (QLatin1String(shot.name).startsWith(QLatin1String("settings_"))) {
                // The folder's path is long by design here: it is cut at two lines.
                QStringList readable { QStringLiteral("sharedFoldersHint"),
                    QStringLiteral("sharedFolderName") };
                if (QLatin1String(shot.name).startsWith(QLatin1String("settings_as_page")))
                    readable.append(QStringLiteral("homeTabPageTitle"));
                expectReadable(harness, image, readable);
            }
            // The picture is saved before the last check, and a failed EXPECT goes on, so an
            // unreadable text still leaves its PNG to look at.
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
            const QStringList unreadable
                = harness.unreadableTexts(image, QString::fromLatin1(shot.readyItem));
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
            if (QLatin1String(shot.readyItem) == QLatin1String("helpTooltipText")) {
                // Leaving the icon closes the tooltip while its window still exists.
                QTest::mouseMove(&harness.window(), QPoint(2, 2));
                harness.waitUntilNoToolTipShows();
            }
            harness.navigator().dismissAll();
            // Deferred deletions are sent explicitly, since processEvents() alone does not carry
            // them out when no event loop is running; the states have to go while the harness they
            // point to is alive.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
}

} // namespace
} // namespace wendaro
