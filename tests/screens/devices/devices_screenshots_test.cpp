/*
 * Takes pictures of the devices tab and the device dialogs in each look from screenshotLooks() and
 * checks that they were really drawn and that their texts can be read. A table of shots says how
 * to open a view, which item shows that it is ready and, for some, what the pointer does first.
 * The test walks through that table once per look: open, wait, pose, grab, undo, check, save and
 * dismiss. One fixture with three paired devices and one nearby device serves the whole run, while
 * each look gets its own window.
 */
#include "core/paired/favorite_devices_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/pairing/pairing_client_fixture.h"
#include "screens/devices/add_device_dialog.h"
#include "screens/devices/devices_tab_state.h"
#include "screens/devices/pair_request_dialog.h"
#include "screens/devices/paired_device_dialog.h"
#include "screens/home/address_probe_dialog_state.h"
#include "screens/support/screenshot_looks.h"
#include "screens/support/view_harness.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// The devices share one address and port, so the fingerprint and the id made from the name, such
// as "Pixel-id", are what tell them apart.
FavoriteDevice paired(const QString& alias, const QString& fingerprint, DeviceType type)
{
    FavoriteDevice device;
    device.id = alias + QStringLiteral("-id");
    device.fingerprint = fingerprint;
    device.ip = QStringLiteral("192.168.1.20");
    device.port = 41288;
    device.alias = alias;
    device.deviceType = type;
    device.pairId = QStringLiteral("p");
    return device;
}

struct Shot {
    // Becomes the start of the file name, followed by an underscore and the suffix of the look, so
    // it must be unique within the table.
    const char* name;
    std::function<void(ProviderContainer&, AppNavigator&, SnackBarService&)> open;
    // Object name of an item to wait for before the picture. For the tab it is the handle of the
    // third row, so the last of the three stored devices is there.
    const char* readyItem;
    // What the pointer does before the picture; gives back what undoes it after.
    std::function<std::function<void()>(ViewHarness&)> pose = {};
};

void openDevicesTab(ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar)
{
    navigator.push(AppRoute::Kind::page, QStringLiteral("DevicesTab"),
        new DevicesTabState(container, navigator, snackBar));
}

QPoint centreOf(QQuickItem* item)
{
    // The item's own coordinates are turned into scene coordinates, which the mouse functions of
    // QTest take as a position in the window.
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The first row held a little more than half a row down: the second row has stepped into its
// place. Set down where it was picked up, the order stays.
std::function<void()> dragFirstRow(ViewHarness& harness)
{
    // If the row can't be found, the caller still gets a function it can call; calling an empty
    // std::function would throw.
    QQuickItem* handle = harness.find(QStringLiteral("dragHandle0"));
    if (!handle)
        return [] {};
    const QPoint start = centreOf(handle);
    QQuickWindow* window = &harness.window();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // Moves in eight steps of 10 pixels down to 80, since a drag is recognised from move events
    // while the button is held.
    for (int dy = 10; dy <= 80; dy += 10)
        QTest::mouseMove(window, start + QPoint(0, dy));
    // Gives the rows time to step aside before the picture is taken.
    QTest::qWait(500);
    // The start point is captured by value: it is where the button went down, and the handle
    // itself has moved since then.
    return [window, start] {
        // Goes back from 70 to 0 in the same steps, so that the release happens over the starting
        // place and the stored order, which later shots share, is kept.
        for (int dy = 70; dy >= 0; dy -= 10)
            QTest::mouseMove(window, start + QPoint(0, dy));
        QTest::mouseRelease(window, Qt::LeftButton, {}, start);
        QTest::qWait(500);
    };
}

// The pointer rests on the second row's name.
std::function<void()> hoverSecondRow(ViewHarness& harness)
{
    QQuickItem* row = harness.find(QStringLiteral("pairedDevice1"));
    if (!row)
        return [] {};
    QQuickWindow* window = &harness.window();
    // Two moves make sure the pointer changes position within the row, even if it was already
    // resting on the centre.
    QTest::mouseMove(window, centreOf(row) - QPoint(10, 0));
    QTest::mouseMove(window, centreOf(row));
    QTest::qWait(300);
    // Parks the pointer in the corner, because the next shot uses the same window and would
    // otherwise be drawn with something hovered.
    return [window] { QTest::mouseMove(window, QPoint(1, 1)); };
}

// On a real X server only (tests/shell/devices_screenshots_test.sh).
TEST(DevicesScreenshots, TheTabAndTheDeviceDialogsDrawInBothThemesAndDirections)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    PairingClientFixture fixture;
    for (const FavoriteDevice& device : { paired("Studio-PC", "aa", DeviceType::windows),
             paired("MacBook", "bb", DeviceType::mac), paired("Pixel", "cc", DeviceType::android) }) {
        const FavoriteDeviceAction save = SaveFavoriteDeviceAction { device };
        runVoidTask(fixture.container().read(favoriteDevicesProvider).dispatch(save));
    }
    // Its fingerprint differs from the three paired ones, so the add dialog lists it and
    // "candidate0" can appear.
    Device nearby;
    nearby.ip = QStringLiteral("192.168.1.31");
    nearby.fingerprint = QStringLiteral("dd");
    nearby.alias = QStringLiteral("Living-room");
    nearby.deviceType = DeviceType::linux;
    fixture.container().read(nearbyDevicesProvider).recordDevice(nearby);

    const std::vector<Shot> shots {
        { "devices_tab", openDevicesTab, "dragHandle2" },
        { "devices_tab_hover", openDevicesTab, "dragHandle2", hoverSecondRow },
        { "devices_tab_dragging", openDevicesTab, "dragHandle2", dragFirstRow },
        { "paired_device_dialog",
            [](ProviderContainer&, AppNavigator& navigator, SnackBarService&) {
                // The task is not awaited, as it would wait for an answer while the picture needs
                // the dialog open.
                auto asked
                    = showPairedDeviceDialog(navigator, paired("Studio-PC", "aa", DeviceType::windows));
                Q_UNUSED(asked);
            },
            "saveButton" },
        { "add_device_dialog",
            [](ProviderContainer& container, AppNavigator& navigator, SnackBarService&) {
                navigator.push(AppRoute::Kind::dialog, QStringLiteral("AddDeviceDialog"),
                    new AddDeviceDialogState(container, navigator));
            },
            "candidate0" },
        { "add_device_by_address_dialog",
            [](ProviderContainer& container, AppNavigator& navigator, SnackBarService&) {
                navigator.push(AppRoute::Kind::dialog, QStringLiteral("AddDeviceByAddressDialog"),
                    new AddressProbeDialogState(container));
            },
            "addressField" },
        { "pair_request_page",
            [](ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar) {
                FavoriteDevice candidate
                    = paired("Kitchen tablet", "0123456789abcdef0123", DeviceType::android);
                navigator.push(AppRoute::Kind::page, QStringLiteral("PairRequestDialog"),
                    new PairRequestDialogState(
                        container, navigator, snackBar, pendingPairRequest(candidate)));
            },
            "approveButton" },
    };
    for (const Look& look : screenshotLooks()) {
        ViewHarness harness({ look.dark, look.localeTag, QSize(600, 680) });
        for (const Shot& shot : shots) {
            const QString name = QStringLiteral("%1_%2.png").arg(QLatin1String(shot.name), look.suffix());
            SCOPED_TRACE(name.toStdString());
            shot.open(fixture.container(), harness.navigator(), harness.snackBar());
            ASSERT_TRUE(harness.waitFor(QString::fromLatin1(shot.readyItem)));
            // Shots without a pose get an undo that does nothing, so the steps below are the same
            // for each shot.
            const std::function<void()> undo = shot.pose ? shot.pose(harness) : [] {};
            const QImage image = harness.window().grabWindow();
            // Runs before the checks: a failing ASSERT leaves the test at once, and the mouse
            // button would stay pressed.
            undo();
            ASSERT_FALSE(image.isNull());
            // A blank or plainly filled window has very few colours, so more than 20 means that a
            // view was drawn.
            EXPECT_GT(distinctColours(image), 20);
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
            const QStringList unreadable
                = harness.unreadableTexts(image, QString::fromLatin1(shot.readyItem));
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
            // Several shots wait for the same item name. Without closing the view and handling the
            // pending events, the next wait could find the item of the view before it.
            harness.navigator().dismissAll();
            QCoreApplication::processEvents();
        }
    }
}

} // namespace
} // namespace wendaro
