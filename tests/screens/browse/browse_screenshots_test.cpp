/*
 * Shows the Browse tab in a view harness and uses it as a person would, on the providers of a
 * pairing fixture. One test saves pictures of the tab in several looks and checks that they are
 * drawn and readable; the others click, filter and pull, then check the tab's state and the items
 * on screen. Computers, links and callbacks are set before the tab is pushed on the navigator.
 * Items are found by name and mostly waited for, since the view changes over several turns of the
 * event loop.
 */
#include "core/paired/favorite_devices_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/pairing/pairing_client_fixture.h"
#include "screens/app/home_shell_fixture.h"
#include "screens/browse/browse_tab_state.h"
#include "screens/support/screenshot_looks.h"
#include "screens/support/view_harness.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QTimer>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// The fingerprint also names the card on screen: a computer with "aa" is found as card_aa.
Device computer(const QString& alias, const QString& fingerprint, DeviceType type, const QString& ip)
{
    Device device;
    device.alias = alias;
    device.fingerprint = fingerprint;
    device.ip = ip;
    device.port = 41288;
    device.deviceType = type;
    return device;
}

// On a real X server only (tests/shell/browse_screenshots_test.sh).
TEST(BrowseScreenshots, TheBrowseTabDrawsInBothThemesDirectionsAndWidths)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    // Saving an image does not create missing folders, so the folder is made first.
    QDir().mkpath(folder);
    PairingClientFixture fixture;
    NearbyDevicesNotifier& nearby = fixture.container().read(nearbyDevicesProvider);
    const Device studio = computer("Studio-PC", "aa", DeviceType::windows, "192.168.1.20");
    Device mac = computer("MacBook", "bb", DeviceType::mac, "192.168.1.21");
    // Only this computer has a model, so the pictures show cards with and without one.
    mac.deviceModel = QStringLiteral("MacBook Pro");
    const Device linux = computer("Workbench", "cc", DeviceType::linux, "192.168.1.22");
    for (const Device& device : { studio, mac, linux })
        nearby.recordDevice(device);
    FavoriteDevice paired;
    paired.id = QStringLiteral("studio");
    // The shared fingerprint ties this favourite to the Studio-PC recorded above; the other two
    // computers have no favourite.
    paired.fingerprint = studio.fingerprint;
    paired.alias = studio.alias;
    paired.deviceType = studio.deviceType;
    paired.pairId = QStringLiteral("p");
    const FavoriteDeviceAction save = SaveFavoriteDeviceAction { paired };
    // Run to its end here, so the favourite is stored before the first tab is built.
    runVoidTask(fixture.container().read(favoriteDevicesProvider).dispatch(save));

    for (const QSize size : { QSize(400, 700), QSize(900, 700) }) {
        for (const Look& look : screenshotLooks()) {
            ViewHarness harness({ look.dark, look.localeTag, size });
            // The limit of 700 only tells the two sizes of this loop apart: 400 gives "compact"
            // and 900 gives "wide". With the look's suffix each picture gets a file of its own.
            const QString name
                = QStringLiteral("browse_tab_%1_%2.png")
                      .arg(QLatin1String(size.width() < 700 ? "compact" : "wide"), look.suffix());
            SCOPED_TRACE(name.toStdString());
            auto* tab = new BrowseTabState(
                fixture.container(), harness.snackBar(),
                [](BrowseSession) -> QCoro::Task<void> { co_return; },
                []() -> QCoro::Task<void> { co_return; });
            tab->setHelpLink(QStringLiteral("https://guide.test/"), [](const QString&) {});
            // Opened before the tab is shown, so that the hidden section with its help link is in
            // the picture too.
            tab->toggleShowMore();
            harness.navigator().push(AppRoute::Kind::page, QStringLiteral("BrowseTab"), tab);
            ASSERT_TRUE(harness.waitFor(QStringLiteral("card_aa")));
            // The hidden section has faded in.
            ASSERT_TRUE(harness.waitFor(QStringLiteral("hiddenSection")));
            const QImage image = harness.window().grabWindow();
            ASSERT_FALSE(image.isNull());
            // A blank or unpainted window has only a few colours; text edges and icons bring many
            // more.
            EXPECT_GT(distinctColours(image), 20);
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
            const QStringList unreadable = harness.unreadableTexts(image, QStringLiteral("card_aa"));
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
            // The page is taken down and the event loop turned while this harness still exists,
            // before the next look builds its own.
            harness.navigator().dismissAll();
            QCoreApplication::processEvents();
        }
    }
}

// Runs the same steps twice on one fixture, each time with a new harness and tab. An empty address
// means that there is no guide.
TEST(BrowseViews, NeedHelpShowsInTheHiddenSectionOnlyWithAGuideAndOpensIt)
{
    PairingClientFixture fixture;
    for (const bool withGuide : { false, true }) {
        SCOPED_TRACE(withGuide ? "with a guide" : "without");
        ViewHarness harness({});
        QStringList opened;
        auto* tab = new BrowseTabState(
            fixture.container(), harness.snackBar(), [](BrowseSession) -> QCoro::Task<void> { co_return; },
            []() -> QCoro::Task<void> { co_return; });
        tab->setHelpLink(withGuide ? QStringLiteral("https://guide.test/") : QString(),
            [&opened](const QString& address) { opened.append(address); });
        harness.navigator().push(AppRoute::Kind::page, QStringLiteral("BrowseTab"), tab);
        ASSERT_TRUE(harness.waitFor(QStringLiteral("showMoreToggle")));
        // Must be absent at first, or the wait after the click would prove nothing about the
        // toggle.
        EXPECT_FALSE(harness.find(QStringLiteral("hiddenSection")));
        harness.click(QStringLiteral("showMoreToggle"));
        ASSERT_TRUE(harness.waitFor(QStringLiteral("hiddenSection")));
        if (!withGuide) {
            // Means something only because the section is already on screen: the button is missing
            // from it, not merely late.
            EXPECT_FALSE(harness.find(QStringLiteral("needHelpButton")));
            continue;
        }
        harness.click(QStringLiteral("needHelpButton"));
        // Comparing the whole list also catches an address that was opened twice.
        EXPECT_EQ(opened, QStringList { "https://guide.test/" });
    }
}

// The pairing question is answered with no, so the computer stays unpaired and the test can go on
// to the filter on the same tab.
TEST(BrowseViews, ACardTapOpensItAndTheFilterMenuHidesAType)
{
    PairingClientFixture fixture;
    fixture.container()
        .read(nearbyDevicesProvider)
        .recordDevice(computer("Studio-PC", "aa", DeviceType::windows, "192.168.1.20"));
    ViewHarness harness({});
    auto* tab = new BrowseTabState(
        fixture.container(), harness.snackBar(), [](BrowseSession) -> QCoro::Task<void> { co_return; },
        []() -> QCoro::Task<void> { co_return; });
    harness.navigator().push(AppRoute::Kind::page, QStringLiteral("BrowseTab"), tab);
    ASSERT_TRUE(harness.waitFor(QStringLiteral("card_aa")));
    // Not paired: the tap asks to pair first.
    fixture.confirmAnswer = false;
    harness.click(QStringLiteral("card_aa"));
    // The question comes on a later turn, so it is polled for. The list has to hold this one alias
    // and no other.
    ASSERT_TRUE(spinUntil([&] { return fixture.confirmations == QStringList { "Studio-PC" }; }));

    harness.click(QStringLiteral("filterButton"));
    // The item's name ends in the number of the device type. It has to be the number of
    // DeviceType::windows, as the isTypeHidden check below confirms, so reordering that enum would
    // break this step.
    ASSERT_TRUE(harness.waitFor(QStringLiteral("filterType3")));
    harness.click(QStringLiteral("filterType3"));
    ASSERT_TRUE(spinUntil([&] { return tab->visibleCards()->count() == 1; }));
    EXPECT_TRUE(tab->isTypeHidden(int(DeviceType::windows)));
    // The card has moved to the hidden list and is not simply dropped.
    EXPECT_EQ(tab->hiddenCards()->count(), 1);
}

// A short pull and a long one on the Browse tab; the pictures, when asked for, are named by `look`.
void pullAndScan(bool dark, const QString& tag, const QString& look)
{
    PairingClientFixture fixture;
    ViewHarness harness({ dark, tag, QSize(600, 700) });
    auto* tab = new BrowseTabState(
        fixture.container(), harness.snackBar(), [](BrowseSession) -> QCoro::Task<void> { co_return; },
        []() -> QCoro::Task<void> { co_return; });
    // Shared by reference with the scan below, which counts its runs in the one and goes on until
    // the other is set.
    int scans = 0;
    bool scanDone = false;
    tab->setRefreshScan([&]() -> QCoro::Task<void> {
        ++scans;
        // Lasts until the test sets scanDone, or at most 2000 rounds of 5 ms, about 10 s, so a
        // flag that is never set cannot keep it going for good. Waiting through co_await leaves
        // the event loop free, so the view goes on drawing meanwhile.
        for (int round = 0; !scanDone && round < 2000; ++round) {
            QTimer tick;
            tick.setSingleShot(true);
            tick.start(5);
            co_await qCoro(&tick).waitForTimeout();
        }
    });
    harness.navigator().push(AppRoute::Kind::page, QStringLiteral("BrowseTab"), tab);
    QQuickItem* list = harness.waitFor(QStringLiteral("browseList"));
    ASSERT_TRUE(list);
    QQuickWindow& window = harness.window();
    // Turned into scene coordinates, because the mouse events below are sent to the window and not
    // to the list.
    const QPointF from = list->mapToScene(QPointF(list->width() / 2, list->height() * 0.7));
    for (const double distance : { 30.0, 250.0 }) {
        SCOPED_TRACE(distance);
        // The round before leaves this true, which would end the next scan as soon as it starts.
        scanDone = false;
        QTest::mousePress(&window, Qt::LeftButton, {}, from.toPoint());
        // Moves in twelve steps about 16 ms apart, so that the view sees a drag and not a jump. A
        // pull of 250 goes to about 21 first, then 42, and reaches 250 at the last step.
        for (int step = 1; step <= 12; ++step) {
            QTest::qWait(16);
            QTest::mouseMove(&window, (from + QPointF(0, distance * step / 12)).toPoint());
        }
        QTest::qWait(50);
        // Read while the button is still down. From here on this value, not the distance, decides
        // what is expected after the release.
        const bool arrow = harness.find(QStringLiteral("pullArrow")) != nullptr;
        EXPECT_EQ(arrow, distance > 100);
        const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
        if (!folder.isEmpty() && arrow)
            harness.window().grabWindow().save(folder + QStringLiteral("/browse_pull_held_%1.png").arg(look));
        const int before = scans;
        QTest::mouseRelease(&window, Qt::LeftButton, {}, (from + QPointF(0, distance)).toPoint());
        // A fixed wait, since the short pull must lead to nothing and so gives no event to wait
        // for.
        QTest::qWait(300);
        ASSERT_EQ(scans, before + (arrow ? 1 : 0));
        EXPECT_EQ(harness.find(QStringLiteral("pullIndicator")) != nullptr, arrow);
        if (arrow) {
            // While the scan runs the indicator lies clear of the hint card.
            const auto sceneRect
                = [](QQuickItem* item) { return QRectF(item->mapToScene(QPointF(0, 0)), item->size()); };
            QQuickItem* indicator = harness.find(QStringLiteral("pullIndicator"));
            QQuickItem* hint = harness.find(QStringLiteral("browseHintCard"));
            ASSERT_TRUE(indicator && hint);
            // Both rectangles are in scene coordinates; the items' own positions are relative to
            // their parents and could not be compared.
            EXPECT_FALSE(sceneRect(indicator).intersects(sceneRect(hint)))
                << "indicator bottom " << sceneRect(indicator).bottom() << ", card top "
                << sceneRect(hint).top();
        }
        if (!folder.isEmpty() && arrow)
            harness.window().grabWindow().save(
                folder + QStringLiteral("/browse_pull_scanning_%1.png").arg(look));
        // Lets the scan end. The tab then stops refreshing, the indicator goes, and the list has
        // to come to rest, so that the next pull starts from a still list.
        scanDone = true;
        EXPECT_TRUE(spinUntil([&] { return !tab->refreshing(); }));
        EXPECT_TRUE(spinUntil([&] { return !harness.find(QStringLiteral("pullIndicator")); }));
        ASSERT_TRUE(spinUntil([&] { return !list->property("moving").toBool(); }));
    }
}

// Pulled down and held, then let go: the computers are looked for again exactly when the
// indicator showed its arrow while held, and the indicator stays until that scan is done, clear
// of the hint card, in both themes and directions.
TEST(BrowseViews, APullThatShowsTheArrowScansAndTheIndicatorStaysUntilTheScanIsDone)
{
    // Its scope covers all four rounds, the last of which runs in Arabic.
    const BackToEnglish english;
    for (const bool dark : { false, true }) {
        // Arabic is written from right to left and so gives the second direction.
        for (const char* tag : { "en", "ar" }) {
            const QString look
                = QStringLiteral("%1_%2").arg(QLatin1String(dark ? "dark" : "light"), QLatin1String(tag));
            SCOPED_TRACE(look.toStdString());
            // A failed ASSERT in there returns from that function only, so the remaining looks are
            // still tried.
            pullAndScan(dark, QString::fromLatin1(tag), look);
        }
    }
}

} // namespace
} // namespace wendaro
