/*
 * Shows the network log page in a real window and checks what a user sees and clicks, then takes
 * pictures of it in different sizes, themes and languages. ShownNetworkLogPage opens the page on
 * the harness's navigator with a container of its own, and keeps the clipboard and the reset from
 * reaching anything real. The first test clicks through both tabs and the reset dialog. The second
 * saves a picture for each combination and measures it, with gapAfterTheStamp reading the space
 * between time stamp and text from the pixels.
 */
#include "core/identity/device_info.h"
#include "core/logging/network_log_notifier.h"
#include "core/settings/settings_notifier.h"
#include "core/startup/launch_args.h"
#include "discovery/network/network_state_notifier.h"
#include "screens/common/confirm_dialog.h"
#include "screens/netlog/app_data_reset.h"
#include "screens/netlog/network_log_page_opener.h"
#include "screens/netlog/network_log_page_state.h"
#include "screens/support/screenshot_looks.h"
#include "screens/support/view_harness.h"
#include "transfers/api/client_test_fixture.h"
#include "translations/locale_settings.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// The page in a view harness over a container of its own; nothing it does leaves the test.
struct ShownNetworkLogPage {
    explicit ShownNetworkLogPage(ViewHarness& harness)
        : container({ persistenceProvider.overrideWithValue(persistenceWithIdentity(hostSideIdentity())),
            launchArgsProvider.overrideWithValue(std::make_shared<QStringList>(QStringList { "-v" })),
            deviceRawInfoProvider.overrideWithValue(
                std::make_shared<DeviceInfo>(DeviceInfo { DeviceType::linux, QStringLiteral("Box") })) })
        , navigator(&harness.navigator())
    {
        container.read(networkStateProvider).setState(NetworkState { { QStringLiteral("192.168.1.20") } });
        // Starts from the services the application itself uses and replaces two of them; this has
        // to happen before they are moved into the page below.
        NetworkLogPageServices services
            = networkLogPageServices(container, harness.navigator(), harness.snackBar());
        // The functions point back at this object, so it must stay where it was built for as long
        // as the page is open.
        services.setClipboardText = [this](const QString& text) { clipboard = text; };
        services.resetAllData = [this]() -> QCoro::Task<void> {
            ++resets;
            co_return;
        };
        openNetworkLogPage(std::move(services));
        page = qobject_cast<NetworkLogPageState*>(harness.navigator().top()->state());
    }
    // The page and its view go before the container they read.
    ~ShownNetworkLogPage()
    {
        // The harness owns the navigator, so the guarded pointer covers the case that it went
        // first.
        if (navigator)
            navigator->dismissAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void addEntries()
    {
        // The three entries are stamped 09:05:03, 09:05:07 and 09:05:12.
        const QDateTime at(QDate(2026, 1, 2), QTime(9, 5, 3));
        container.read(networkLogProvider)
            .setState({ LogEntry { at, QStringLiteral("[TCP] Files request to Studio-PC, 192.168.1.30") },
                LogEntry { at.addSecs(4), QStringLiteral("[UDP] Announcement from Phone (192.168.1.31)") },
                LogEntry { at.addSecs(9), QStringLiteral("[mDNS] Browsing _zelcor-wendarox._tcp") } });
    }

    ProviderContainer container;
    QPointer<AppNavigator> navigator;
    // Becomes null once the page is deleted, so it is worth reading only while the route stands.
    QPointer<NetworkLogPageState> page;
    QString clipboard;
    int resets = 0;
};

TEST(NetworkLogViews, TheLogButtonsFollowTheLogAndResetAsksFirst)
{
    ViewHarness harness({});
    // Declared after the harness and so destroyed before it, while the window and the navigator
    // still exist.
    ShownNetworkLogPage shown(harness);
    ASSERT_TRUE(harness.waitFor(QStringLiteral("logEmpty")));
    EXPECT_FALSE(harness.find(QStringLiteral("copyLogButton"))->isEnabled());
    EXPECT_FALSE(harness.find(QStringLiteral("clearLogButton"))->isEnabled());

    shown.addEntries();
    // The item leaves the scene when the log fills; finding nothing is the sign to wait for.
    ASSERT_TRUE(spinUntil([&] { return !harness.find(QStringLiteral("logEmpty")); }));
    EXPECT_TRUE(harness.find(QStringLiteral("copyLogButton"))->isEnabled());
    harness.click(QStringLiteral("copyLogButton"));
    EXPECT_TRUE(shown.clipboard.startsWith(QStringLiteral("[09:05:03] [TCP] Files request")));
    harness.click(QStringLiteral("clearLogButton"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("logEmpty")));

    harness.click(QStringLiteral("infoTabButton"));
    EXPECT_EQ(shown.page->currentTab(), NetworkLogPageState::infoTab);
    ASSERT_TRUE(harness.waitFor(QStringLiteral("resetButton")));
    // The swipe to the tab settles.
    spinUntil([] { return false; }, std::chrono::milliseconds(600));
    // The summary is taller than the window: the buttons are at its end.
    QQuickItem* info = harness.find(QStringLiteral("infoTab"));
    ASSERT_TRUE(info);
    const qreal end = info->property("contentHeight").toReal() - info->height();
    // Makes sure there is a real distance to lose. If everything fitted the window, a tab that
    // jumped back to its top would go unnoticed.
    ASSERT_GT(end, 100);
    info->setProperty("contentY", end);
    QCoreApplication::processEvents();
    // The copy's message covers the bottom of the window.
    harness.snackBar().close();
    QCoreApplication::processEvents();
    // The tab stays where it was scrolled to, under the dialog and after it.
    const auto scrolled = [&harness] {
        // A missing tab gives -1, which cannot equal an end position above 100.
        QQuickItem* shownInfo = harness.find(QStringLiteral("infoTab"));
        return shownInfo ? shownInfo->property("contentY").toReal() : -1.0;
    };
    harness.click(QStringLiteral("resetButton"));
    ASSERT_TRUE(spinUntil(
        [&] { return qobject_cast<ConfirmDialogState*>(harness.navigator().top()->state()) != nullptr; }));
    // The route exists before its view can be clicked, so the button needs a wait of its own.
    ASSERT_TRUE(harness.waitFor(QStringLiteral("okButton")));
    EXPECT_EQ(scrolled(), end);
    harness.click(QStringLiteral("okButton"));
    ASSERT_TRUE(spinUntil([&] { return shown.resets == 1; }));
    ASSERT_TRUE(spinUntil([&] { return harness.navigator().routes().size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(scrolled(), end);
}

// The blank between a line's time stamp and its text in a picture of the log tab: from
// the stamp's last inked column to the text's first, read in the layout's direction.
int gapAfterTheStamp(const ViewHarness& harness, const QImage& image, bool rightToLeft)
{
    QQuickItem* stamp = harness.find(QStringLiteral("logStamp"));
    QQuickItem* text = harness.find(QStringLiteral("logText"));
    // With either item missing the result is -1, which fails the caller's comparison with a
    // space's width.
    if (!stamp || !text)
        return -1;
    // Boxes are in scene units and the picture in device pixels. At a ratio of 2, a box that
    // begins at 10 begins in column 20.
    const qreal scale = image.devicePixelRatio();
    const QRect stampBox = stamp->mapRectToScene(QRectF(0, 0, stamp->width(), stamp->height())).toRect();
    // Takes the height of the stamp, not of the text: a text that wraps would otherwise bring the
    // ink of its lower lines into the measure.
    const QRect textBox = text->mapRectToScene(QRectF(0, 0, text->width(), stamp->height())).toRect();
    // The window's edge beside the line shows the page's ground.
    const QRgb ground = image.pixel(1, int(stampBox.center().y() * scale));
    // A column counts as inked if one of its pixels is more than 90 away from the ground, summed
    // over red, green and blue. On a ground of 255, 255, 255 a pixel of 225, 225, 225 gives
    // exactly 90 and does not count, while 224, 225, 225 does. Faint edges of letters thus pass as
    // blank.
    const auto inked = [&](int x) {
        for (int y = int(stampBox.top() * scale); y < int(stampBox.bottom() * scale); ++y) {
            const QRgb pixel = image.pixel(x, y);
            if (std::abs(qRed(pixel) - qRed(ground)) + std::abs(qGreen(pixel) - qGreen(ground))
                    + std::abs(qBlue(pixel) - qBlue(ground))
                > 90)
                return true;
        }
        return false;
    };
    // The inked columns of a box, first and last.
    const auto inkOf = [&](const QRect& box) {
        // Both stay at -1 if the box holds no ink, so testing the first is enough later on.
        int first = -1;
        int last = -1;
        for (int x = int(box.left() * scale); x <= int(box.right() * scale); ++x) {
            // A box may reach past the picture's edge, where no pixel can be read.
            if (x < 0 || x >= image.width() || !inked(x))
                continue;
            if (first < 0)
                first = x;
            last = x;
        }
        return std::pair { first, last };
    };
    const auto [stampFirst, stampLast] = inkOf(stampBox);
    const auto [textFirst, textLast] = inkOf(textBox);
    if (stampFirst < 0 || textFirst < 0)
        return -1;
    // Counts the columns strictly between the two inks, then goes back to scene units. From left
    // to right, a stamp ending in column 70 and a text starting in 75 leave 4 columns, or 2 units
    // at a ratio of 2. From right to left the text stands on the left, so its last column and the
    // stamp's first are used.
    return int((rightToLeft ? stampFirst - textLast - 1 : textFirst - stampLast - 1) / scale);
}

// On a real X server only (tests/shell/network_log_screenshots_test.sh), at the window's
// default size and at its smallest: both tabs from their top, and the info tab scrolled to its
// buttons.
TEST(NetworkLogScreenshots, BothTabsDrawInBothThemesAndInBothDirections)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    // One picture to take. The ready item is waited for and also names the part of the view in
    // which the texts are checked; the buttons are labels that must be found there.
    struct Shot {
        const char* name;
        int tab;
        bool atEnd;
        const char* readyItem;
        QStringList buttons;
    };
    for (const QSize size : { QSize(820, 680), QSize(400, 500) }) {
        for (const Look& look : screenshotLooks()) {
            ViewHarness harness({ look.dark, look.localeTag, size });
            ShownNetworkLogPage shown(harness);
            shown.addEntries();
            // Read only after the harness has been given its language, so the labels looked for
            // are those on the screen.
            const auto texts = currentTranslations();
            // The plain info picture must come before the scrolled one: the page is shared and a
            // tab keeps its scroll position. It asks for no buttons, as those lie at the tab's
            // end.
            const Shot shots[] = {
                { "log", NetworkLogPageState::logTab, false, "copyLogButton",
                    { texts->common().copy(), texts->common().clear() } },
                { "info", NetworkLogPageState::infoTab, false, "resetButton", {} },
                { "info_end", NetworkLogPageState::infoTab, true, "resetButton",
                    { texts->common().copy(), texts->common().reset() } },
            };
            for (const Shot& shot : shots) {
                // Each half fills its own placeholders, which gives names beginning like
                // "network_log_820x680_info_end_", followed by the look's suffix.
                const QString name = QStringLiteral("network_log_%1x%2_").arg(size.width()).arg(size.height())
                    + QStringLiteral("%1_%2.png").arg(QLatin1String(shot.name), look.suffix());
                SCOPED_TRACE(name.toStdString());
                shown.page->setCurrentTab(shot.tab);
                ASSERT_TRUE(harness.waitFor(QLatin1String(shot.readyItem)));
                // The swipe between the tabs settles.
                spinUntil([] { return false; }, std::chrono::milliseconds(500));
                if (shot.atEnd) {
                    QQuickItem* info = harness.find(QStringLiteral("infoTab"));
                    ASSERT_TRUE(info);
                    // Content shorter than the view would give a negative position; the limit
                    // keeps it at the top.
                    info->setProperty(
                        "contentY", std::max(0.0, info->property("contentHeight").toReal() - info->height()));
                    QTest::qWait(100);
                }
                const QImage image = harness.window().grabWindow();
                ASSERT_FALSE(image.isNull());
                // A window that stayed blank or drew a single flat colour fails here, before its
                // texts are judged.
                EXPECT_GT(distinctColours(image), 20);
                EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
                const QStringList unreadable = harness.unreadableTexts(image, QLatin1String(shot.readyItem));
                EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
                const QStringList missing = harness.missingTexts(QLatin1String(shot.readyItem), shot.buttons);
                EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
                if (shot.tab == NetworkLogPageState::logTab) {
                    // A space's width stands between the stamp and its text, in either direction.
                    QQuickItem* stamp = harness.find(QStringLiteral("logStamp"));
                    ASSERT_TRUE(stamp);
                    // Measured in the stamp's own font, in the same units as the gap. Both are cut
                    // to whole numbers, so a space of 4.4 asks for a gap of at least 4.
                    const qreal space = QFontMetricsF(stamp->property("font").value<QFont>())
                                            .horizontalAdvance(QLatin1Char(' '));
                    EXPECT_GE(
                        gapAfterTheStamp(harness, image, look.localeTag == QLatin1String("ar")), int(space));
                }
            }
            // After a reset the first change says how long it lasts.
            runVoidTask(resetApplicationData(shown.container, &harness.snackBar()));
            // The reset just before is the real one on this container, not the counter the page
            // was given; that is why this change brings up the notice.
            runVoidTask(shown.container.read(settingsProvider).setDeviceName(QStringLiteral("Studio")));
            ASSERT_TRUE(harness.waitFor(QStringLiteral("snackBarMessage")));
            const QString name = QStringLiteral("network_log_%1x%2_").arg(size.width()).arg(size.height())
                + QStringLiteral("reset_notice_%1.png").arg(look.suffix());
            SCOPED_TRACE(name.toStdString());
            const QImage image = harness.window().grabWindow();
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
            // The bar lies over the page's buttons by design; its own text must read well.
            const QString notice = texts->networkLog().keptUntilRestart();
            // Only findings that contain the notice's first 20 characters are kept, so covered
            // button labels do not fail the test. The check below still asks for the whole notice.
            const QStringList unreadable
                = harness.unreadableTexts(image, QStringLiteral("snackBar")).filter(notice.left(20));
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
            const QStringList missing = harness.missingTexts(QStringLiteral("snackBar"), { notice });
            EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
            harness.snackBar().close();
        }
    }
}

} // namespace
} // namespace wendaro
