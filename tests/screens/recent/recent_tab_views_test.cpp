/*
 * Runs the recent tab in a live window: the tests put history and uploads into a provider
 * container, click items looked up by name, and compare what is drawn with what the tab's state
 * answers. Two tests push the tab alone as a page over a container of their own; the other two
 * reach it through the home shell, which follows the tab's selection mode. State answers are read
 * at once, while drawn items appear and vanish as events run, so those are waited for. The tests
 * that push the tab alone must also delete it before the container it reads.
 */
#include "discovery/nearby/nearby_devices_notifier.h"
#include "hosting/uploads/active_uploads_notifier.h"
#include "screens/app/home_shell_fixture.h"
#include "screens/recent/recent_tab_content.h"
#include "screens/recent/recent_tab_state.h"
#include "screens/support/screenshot_looks.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// A container with a history of three devices, and tabs shown over it.
struct RecentViewFixture {
    RecentViewFixture()
        : container({ persistenceProvider.overrideWithValue(persistenceWithIdentity(clientSideIdentity())),
            deviceRawInfoProvider.overrideWithValue(
                std::make_shared<DeviceInfo>(DeviceInfo { DeviceType::linux, QStringLiteral("Box") })) })
    {
        // The selection is kept outside the fixture, so a device chosen by one test would still
        // filter the rows of the next.
        historyDeviceSelection() = {};
    }
    void recordSome() { recordThreeDevicesHistory(container); }
    // The services hold plain pointers to the container and to parts of the harness, so both must
    // outlive the tab. The returned pointer is good only until the page is dismissed.
    RecentTabState* show(ViewHarness& harness)
    {
        RecentTabState::Services services;
        services.container = &container;
        services.navigator = &harness.navigator();
        services.snackBar = &harness.snackBar();
        auto* tab = new RecentTabState(std::move(services));
        harness.navigator().push(AppRoute::Kind::page, QStringLiteral("RecentTab"), tab);
        return tab;
    }

    // The tests create the fixture before the harness, so this is destroyed after the window that
    // shows its data.
    ProviderContainer container;
};

TEST(RecentTabViews, ChipsRowsAndTheSelectionBarDriveTheState)
{
    RecentViewFixture fixture;
    fixture.recordSome();
    ViewHarness harness({ false, QStringLiteral("en"), QSize(600, 600) });
    RecentTabState* tab = fixture.show(harness);
    // A drawn row proves the history has arrived. Without this wait the check that "recentEmpty"
    // is absent would also pass on a window with nothing in it yet.
    ASSERT_TRUE(harness.waitFor(QStringLiteral("recentRow_report.pdf")));
    EXPECT_TRUE(harness.find(QStringLiteral("allDevicesChip")));
    EXPECT_FALSE(harness.find(QStringLiteral("recentEmpty")));
    EXPECT_FALSE(harness.find(QStringLiteral("selectionBar")));

    harness.click(QStringLiteral("deviceChip_0"));
    // The index changes within the click, but the rows of the other devices leave later, hence the
    // wait on the next line.
    EXPECT_EQ(tab->selectedGroupIndex(), 0);
    ASSERT_TRUE(spinUntil([&] { return !harness.find(QStringLiteral("recentRow_notes.txt")); }));
    harness.click(QStringLiteral("allDevicesChip"));
    // -1 stands for no single device, which shows them all.
    EXPECT_EQ(tab->selectedGroupIndex(), -1);

    harness.click(QStringLiteral("selectButton"));
    EXPECT_TRUE(tab->selectionMode());
    ASSERT_TRUE(harness.waitFor(QStringLiteral("selectionBar")));
    // A row click means "select" only in this mode and "show details" otherwise, so the check
    // boxes are awaited before the rows are clicked.
    ASSERT_TRUE(harness.waitFor(QStringLiteral("rowCheck_report.pdf")));
    harness.click(QStringLiteral("recentRow_report.pdf"));
    harness.click(QStringLiteral("recentRow_notes.txt"));
    EXPECT_EQ(tab->selectedIds(), (QSet<QString> { "report.pdf", "notes.txt" }));
    // Read from the drawn item rather than from the state, so the link between the two is tested
    // as well.
    auto* count = harness.find(QStringLiteral("selectionCount"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->property("text").toString(), QStringLiteral("2"));
    // The mode has to end here, or the next row click would select the row instead of opening its
    // details.
    harness.click(QStringLiteral("selectionClose"));
    EXPECT_FALSE(tab->selectionMode());

    // A tap shows the details; their folder row opens the folder, which this computer no
    // longer shares.
    harness.click(QStringLiteral("recentRow_notes.txt"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("detailsFolder")));
    harness.click(QStringLiteral("detailsFolder"));
    ASSERT_TRUE(spinUntil([&] { return harness.snackBar().visible(); }));
    EXPECT_EQ(harness.snackBar().message(),
        QStringLiteral("This file, shared folder, or computer is unavailable."));
    EXPECT_FALSE(harness.find(QStringLiteral("detailsFolder")));
    // The tab's state goes before the container it reads.
    harness.navigator().dismissAll();
    // processEvents() alone leaves deleteLater() deletions queued, so they are sent by type while
    // the fixture's container still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// An upload coming in from a device new to the tab, twenty reports of its progress and a
// change of the devices nearby: the rows stay the same rows, a menu open when the upload
// starts stays open, and one pressed between two reports opens.
TEST(RecentTabViews, AnOpenRowMenuAndTheRowsStayWhileAnUploadComesIn)
{
    RecentViewFixture fixture;
    fixture.recordSome();
    ViewHarness harness({ false, QStringLiteral("en"), QSize(600, 700) });
    fixture.show(harness);
    const QStringList names { "recentRow_holiday-photos", "recentRow_report.pdf", "recentRow_notes.txt",
        "recentRow_budget-2026-final-version.xlsx" };
    ASSERT_TRUE(harness.waitFor(names.at(1)));
    // A QPointer becomes null when its item is deleted. That tells a kept row from one rebuilt
    // under the same name, even if the new item landed at the old address.
    QList<QPointer<QQuickItem>> rows;
    for (const QString& name : names)
        rows.append(harness.find(name));
    harness.click(QStringLiteral("rowMenu_report.pdf"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("rowDetails")));
    QPointer<QQuickItem> item = harness.find(QStringLiteral("rowDetails"));

    constexpr qint64 kMiB = 1024 * 1024;
    ActiveUploadsNotifier& uploads = fixture.container.read(activeUploadsProvider);
    const Device laptop = receiveLaptopUpload(fixture.container, QDateTime::currentMSecsSinceEpoch());
    // Each report adds 15 MiB: tick 10 stands at 150 MiB and tick 20 at 300 MiB, where the card
    // must read 100%. Running events and waiting 5 ms lets the view react to each report on its
    // own; sent back to back, several could end in a single update and hide a rebuild.
    const auto report = [&](int tick) {
        uploads.setUploadProgress(QStringLiteral("s1"), QStringLiteral("f1"), tick * 15 * kMiB);
        QCoreApplication::processEvents();
        QTest::qWait(5);
    };
    for (int tick = 1; tick <= 10; ++tick) {
        report(tick);
        // Compared after each report, so a failure names the first one that replaced the menu.
        ASSERT_EQ(harness.find(QStringLiteral("rowDetails")), item) << "report " << tick;
    }
    QPointer<QQuickItem> card = harness.find(QStringLiteral("uploadCard_0"));
    ASSERT_TRUE(card);

    // Closed, then pressed open again during one report and let go after the next.
    QTest::keyClick(&harness.window(), Qt::Key_Escape);
    // The old menu must be gone first, or the search after the press could find it and pass
    // without a new one opening.
    ASSERT_TRUE(spinUntil([&] { return !harness.find(QStringLiteral("rowDetails")); }));
    QQuickItem* button = harness.waitFor(QStringLiteral("rowMenu_report.pdf"));
    ASSERT_TRUE(button);
    // Worked out once and used for both press and release. If the report in between rebuilt or
    // moved the button, the release would not complete a click and the menu would stay shut.
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mousePress(&harness.window(), Qt::LeftButton, {}, centre);
    report(11);
    QTest::mouseRelease(&harness.window(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(harness.waitFor(QStringLiteral("rowDetails"))) << "the menu did not open";
    // Opening again may create a new item, so the one to compare with is taken afresh.
    item = harness.find(QStringLiteral("rowDetails"));
    for (int tick = 12; tick <= 20; ++tick) {
        report(tick);
        ASSERT_EQ(harness.find(QStringLiteral("rowDetails")), item) << "report " << tick;
    }
    fixture.container.read(nearbyDevicesProvider).recordDevice(laptop);
    // No change is expected, so there is no condition to wait for; the pause gives an unwanted
    // rebuild time to happen.
    QTest::qWait(50);

    EXPECT_EQ(harness.find(QStringLiteral("rowDetails")), item);
    EXPECT_EQ(harness.find(QStringLiteral("uploadCard_0")), card) << "the card was made anew";
    for (int at = 0; at < names.size(); ++at) {
        // Null means the row was deleted; a difference on the next line means another item now
        // bears its name.
        EXPECT_TRUE(rows.at(at)) << names.at(at).toStdString();
        EXPECT_EQ(harness.find(names.at(at)), rows.at(at)) << names.at(at).toStdString();
    }
    ASSERT_TRUE(card);
    EXPECT_EQ(card->property("cardState").value<QObject*>()->property("percent").toString(),
        QStringLiteral("100%"));
    // The menu must still work after all the updates, not merely be present.
    harness.click(QStringLiteral("rowDetails"));
    EXPECT_TRUE(harness.waitFor(QStringLiteral("detailsFolder")));
    harness.navigator().dismissAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

TEST(RecentTabViews, TheHomeShellHidesItsButtonWhileSelectingAndTurnsToBrowse)
{
    ViewHarness harness({ false, QStringLiteral("en"), QSize(900, 600) });
    // The shell comes with its own container, so the history entry goes there.
    ShownHomeShell home(harness);
    RecentFileEntry entry
        = recorded(QStringLiteral("a.txt"), RecentFileDirection::incoming, QStringLiteral("aa"), "Phone");
    runVoidTask(home.container.read(recentFilesProvider).addRecentEntry(entry));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("homePage")));
    home.shell->setHomeTab(int(HomeTab::recent));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("recentRow_a.txt")));
    EXPECT_TRUE(harness.find(QStringLiteral("fab")));
    auto* tab = qobject_cast<RecentTabState*>(home.shell->tabState(int(HomeTab::recent)));
    ASSERT_TRUE(tab);

    // Called on the state directly, without a click, to check that the shell takes over the mode
    // from the tab.
    tab->enterSelectionMode(QStringLiteral("a.txt"));
    EXPECT_TRUE(home.shell->recentSelectionMode());
    ASSERT_TRUE(spinUntil([&] { return !harness.find(QStringLiteral("fab")); }));
    // Leaving the tab ends the selection, and the button is back on return.
    home.shell->setHomeTab(int(HomeTab::devices));
    EXPECT_FALSE(tab->selectionMode());
    EXPECT_FALSE(home.shell->recentSelectionMode());
    home.shell->setHomeTab(int(HomeTab::recent));
    EXPECT_TRUE(harness.waitFor(QStringLiteral("fab")));

    // The signal is emitted by hand in place of a click, and the shell must have changed tabs by
    // the time the emit returns.
    Q_EMIT tab->openBrowse();
    EXPECT_EQ(home.shell->tab(), HomeTab::browse);
}

// On a real X server only (tests/shell/recent_screenshots_test.sh): the tab in the home
// shell, empty and with history.
TEST(RecentScreenshots, TheRecentTabDrawsEmptyAndFullInBothThemesDirectionsAndWidths)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    // An unset variable reads as empty, so an ordinary run skips the test, as does any platform
    // plugin other than xcb.
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    const BackToEnglish english;
    for (const bool filled : { false, true }) {
        for (const QSize size : { QSize(400, 700), QSize(900, 700) }) {
            for (const Look& look : screenshotLooks()) {
                // For example, a filled tab at 900 pixels gives "recent_tab_history_wide_" and the
                // look's suffix; 400 pixels is below 700 and gives "compact".
                const QString name
                    = QStringLiteral("recent_tab_%1_%2_%3.png")
                          .arg(QLatin1String(filled ? "history" : "empty"),
                              QLatin1String(size.width() < 700 ? "compact" : "wide"), look.suffix());
                SCOPED_TRACE(name.toStdString());
                // Each picture gets a new harness and shell, but this selection outlives them and
                // is cleared by hand.
                historyDeviceSelection() = {};
                ViewHarness harness({ look.dark, look.localeTag, size });
                ShownHomeShell home(harness);
                if (filled)
                    recordThreeDevicesHistory(home.container);
                ASSERT_TRUE(harness.waitFor(QStringLiteral("homePage")));
                home.shell->setHomeTab(int(HomeTab::recent));
                ASSERT_TRUE(harness.waitFor(
                    filled ? QStringLiteral("recentRow_report.pdf") : QStringLiteral("recentEmpty")));
                QTest::qWait(100);
                const QImage image = harness.window().grabWindow();
                ASSERT_FALSE(image.isNull());
                // A window filled with one colour is not a null image, so the colour count is what
                // catches a blank picture.
                EXPECT_GT(distinctColours(image), 20);
                EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
                // Checked after saving, so the picture is there to look at when a text is
                // reported.
                const QStringList unreadable = harness.unreadableTexts(
                    image, filled ? QStringLiteral("recentRow_report.pdf") : QStringLiteral("recentEmpty"));
                EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
            }
        }
    }
}

} // namespace
} // namespace wendaro
