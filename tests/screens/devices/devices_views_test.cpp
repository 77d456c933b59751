/*
 * Runs the device screens in a test window: each test pushes a route or opens a dialog on the
 * harness's navigator, waits for a named item to be drawn, sends it clicks or pointer moves, then
 * checks item geometry, a dialog's result or the stored device list. Tests that need stored
 * devices take them from the container of a PairingClientFixture, which the screens share. That
 * fixture is declared before the harness, so the window and its screens are destroyed while the
 * container still exists. Anything animated or asynchronous is awaited with waitFor or spinUntil,
 * while find looks only at what is there now.
 */
#include "core/paired/favorite_devices_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/pairing/pairing_client_fixture.h"
#include "screens/devices/add_device_dialog.h"
#include "screens/devices/devices_tab_state.h"
#include "screens/devices/pair_request_dialog.h"
#include "screens/devices/paired_device_dialog.h"
#include "screens/home/address_probe_dialog_state.h"
#include "screens/support/view_harness.h"

#include <gtest/gtest.h>
#include <QColor>
#include <QQuickItem>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// The base device starts with both rights off, so a right found on later was set by the screen.
// Tests that need several devices copy it and change id, fingerprint and alias to keep the entries
// distinct.
FavoriteDevice phone()
{
    FavoriteDevice device;
    device.id = QStringLiteral("phone-id");
    device.fingerprint = QStringLiteral("aa");
    device.alias = QStringLiteral("Phone");
    device.deviceType = DeviceType::android;
    device.allowRead = false;
    device.allowWrite = false;
    return device;
}

// The Devices tab over the given paired devices: its first row's drag handle once drawn.
QQuickItem* showTabWith(
    PairingClientFixture& fixture, ViewHarness& harness, const QList<FavoriteDevice>& devices)
{
    // Each save runs to its end before the next starts, so the stored order follows the list. The
    // tests rely on this: row 0 is devices[0].
    for (const FavoriteDevice& device : devices) {
        const FavoriteDeviceAction save = SaveFavoriteDeviceAction { device };
        runVoidTask(fixture.container().read(favoriteDevicesProvider).dispatch(save));
    }
    harness.navigator().push(AppRoute::Kind::page, QStringLiteral("DevicesTab"),
        new DevicesTabState(fixture.container(), harness.navigator(), harness.snackBar()));
    // Callers must check for null before using the handle, since they compute the press position
    // from it.
    return harness.waitFor(QStringLiteral("dragHandle0"));
}

TEST(DevicesViews, ThePairedDeviceDialogSavesTheChosenRightsAndSwitch)
{
    ViewHarness harness({});
    std::optional<FavoriteDevice> saved;
    bool done = false;
    // The lambda captures nothing because its closure is a temporary that dies at the end of this
    // statement, while the coroutine stays suspended until the dialog closes. Parameters are
    // copied into the coroutine frame, so the pointers to the locals remain usable there. The
    // discarded task goes on running.
    [](AppNavigator& navigator, std::optional<FavoriteDevice>* out, bool* finished) -> QCoro::Task<void> {
        *out = co_await showPairedDeviceDialog(navigator, phone());
        *finished = true;
    }(harness.navigator(), &saved, &done);
    ASSERT_TRUE(harness.waitFor(QStringLiteral("saveButton")));
    // The device came in with neither right, so allowRead turning true shows that the option took
    // effect, and allowWrite staying false shows that it grants no more than reading.
    harness.click(QStringLiteral("readOnlyOption"));
    harness.click(QStringLiteral("hideSwitch"));
    harness.click(QStringLiteral("saveButton"));
    // The flag is set after the result is stored, so the result is complete once it reads true.
    // Waiting on the result itself would spin to the limit if the dialog closed without saving;
    // has_value tells the two apart.
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->allowRead);
    EXPECT_FALSE(saved->allowWrite);
    EXPECT_TRUE(saved->hideDevice);
}

TEST(DevicesViews, TheDevicesTabShowsItsHeaderAndRowsOrItsEmptyText)
{
    PairingClientFixture fixture;
    ViewHarness harness({});
    auto* tab = new DevicesTabState(fixture.container(), harness.navigator(), harness.snackBar());
    harness.navigator().push(AppRoute::Kind::page, QStringLiteral("DevicesTab"), tab);
    // Once the header is drawn the rest of the tab can be looked up with find, which also lets the
    // test assert that an item is absent without waiting for it.
    ASSERT_TRUE(harness.waitFor(QStringLiteral("thisDeviceHeader")));
    EXPECT_TRUE(harness.find(QStringLiteral("noPairedDevices")));
    EXPECT_FALSE(harness.find(QStringLiteral("dragHandle0")));

    // The save goes straight to the notifier while the tab is already on screen, so the new row
    // shows that the tab follows the stored list and doesn't just read it when opened.
    const FavoriteDeviceAction save = SaveFavoriteDeviceAction { phone() };
    runVoidTask(fixture.container().read(favoriteDevicesProvider).dispatch(save));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("dragHandle0")));
    EXPECT_FALSE(harness.find(QStringLiteral("noPairedDevices")));
    // The remove button only brings up a confirmation. The test stops there without accepting, so
    // the device is still stored at the end.
    harness.click(QStringLiteral("removeDevice0"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("okButton")));
}

TEST(DevicesViews, TheAddressDialogShowsItsFailureAndTheAddDialogItsEmptyText)
{
    PairingClientFixture fixture;
    ViewHarness harness({});
    harness.navigator().push(AppRoute::Kind::dialog, QStringLiteral("AddDeviceDialog"),
        new AddDeviceDialogState(fixture.container(), harness.navigator()));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("lookUpAddressRow")));
    EXPECT_TRUE(harness.find(QStringLiteral("noCandidates")));
    harness.click(QStringLiteral("lookUpAddressRow"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("addressField")));
    // Checked before submitting, so the failure text awaited below can only come from this lookup.
    EXPECT_FALSE(harness.find(QStringLiteral("lookUpFailed")));
    harness.type(QStringLiteral("10.0.0.1"));
    harness.click(QStringLiteral("submitButton"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("lookUpFailed")));
}

TEST(DevicesViews, ThePairRequestPageOffersApproveFirstAtTheSizesOfItsHeight)
{
    FavoriteDevice candidate = phone();
    candidate.ip = QStringLiteral("10.0.0.5");
    // Twenty characters, though the page is expected to show the first sixteen, in capitals and
    // groups of four: 0123456789abcdef0123 becomes 0123 4567 89AB CDEF.
    candidate.fingerprint = QStringLiteral("0123456789abcdef0123");
    struct Case {
        const char* name;
        QSize window;
        const char* tag;
        QSizeF button;
    };
    // At 820 wide the height decides the size: 680 gives 280 by 100, 560 gives 200 by 70. Two
    // buttons of 280 don't fit in 420, so they share what is left after two margins of 16 and a
    // gap of 16: (420 - 32 - 16) / 2 = 186 each, with the height unchanged.
    const Case cases[] = {
        { "tall", QSize(820, 680), "en", QSizeF(280, 100) },
        { "low", QSize(820, 560), "en", QSizeF(200, 70) },
        { "tall, right to left", QSize(820, 680), "ar", QSizeF(280, 100) },
        { "too narrow for both", QSize(420, 680), "en", QSizeF((420 - 32 - 16) / 2.0, 100) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Language and window size are constructor arguments of the harness, so each case needs a
        // fresh one, and a fresh container with it.
        PairingClientFixture fixture;
        ViewHarness harness({ false, QString::fromLatin1(c.tag), c.window });
        harness.navigator().push(AppRoute::Kind::page, QStringLiteral("PairRequestDialog"),
            new PairRequestDialogState(
                fixture.container(), harness.navigator(), harness.snackBar(), pendingPairRequest(candidate)));
        QQuickItem* approve = harness.waitFor(QStringLiteral("approveButton"));
        QQuickItem* decline = harness.find(QStringLiteral("declineButton"));
        ASSERT_TRUE(approve && decline);
        EXPECT_EQ(QSizeF(approve->width(), approve->height()), c.button);
        EXPECT_EQ(QSizeF(decline->width(), decline->height()), c.button);
        // Approve comes first in the reading direction.
        const qreal approveX = approve->mapToScene({ 0, 0 }).x();
        // Both values are left edges in scene coordinates, which don't turn round with the layout.
        // First in reading order therefore means the smaller x in English and the larger one in
        // Arabic.
        const qreal declineX = decline->mapToScene({ 0, 0 }).x();
        // The back arrow stands at the start: the right in Arabic.
        QQuickItem* back = harness.find(QStringLiteral("backButton"));
        ASSERT_TRUE(back);
        const qreal backCentre = back->mapToScene({ back->width() / 2, 0 }).x();
        if (QLatin1String(c.tag) == QLatin1String("ar")) {
            EXPECT_GT(approveX, declineX);
            // The arrow's centre must lie within 64 of the edge where reading starts; for the 820
            // wide Arabic window that is beyond 756.
            EXPECT_GT(backCentre, c.window.width() - 64);
        } else {
            EXPECT_LT(approveX, declineX);
            EXPECT_LT(backCentre, 64);
        }
        EXPECT_GE(std::min(approveX, declineX), 16);
        // The x values are left edges, so the width is added to reach the outer edge. In the
        // narrow case the buttons start at 16 and 16 + 186 + 16 = 218, and the second ends at 404,
        // which is exactly 420 - 16.
        EXPECT_LE(std::max(approveX, declineX) + c.button.width(), c.window.width() - 16);
        // Whom they pair with, as a person compares it with the other device.
        EXPECT_TRUE(harness
                        .missingTexts(QStringLiteral("approveButton"),
                            { QStringLiteral("Phone"), QStringLiteral("10.0.0.5"),
                                QStringLiteral("0123 4567 89AB CDEF") })
                        .isEmpty());
    }
}

// The row's elevation at the moments its lift starts and ends, read as they happen.
class LiftProbe : public QObject {
    Q_OBJECT
public:
    // The row is known here only as a QQuickItem, which declares no liftedChanged, so the
    // connection is made by name and resolved at run time. That is why the receiver has to be a
    // slot of a Q_OBJECT class.
    explicit LiftProbe(QQuickItem* row)
        : m_row(row)
    {
        connect(row, SIGNAL(liftedChanged()), this, SLOT(read()));
    }
    QList<std::pair<bool, double>> seen;
public Q_SLOTS:
    void read()
    {
        // Row and probe live in one thread, so this runs inside the emission of the signal, before
        // the event loop can advance an animation. The elevation read is the one the change starts
        // from.
        seen.append({ m_row->property("lifted").toBool(), m_row->property("elevation").toDouble() });
    }

private:
    QQuickItem* m_row;
};

TEST(DevicesViews, ADraggedRowIsLiftedGraduallyAndSetDownAgain)
{
    PairingClientFixture fixture;
    ViewHarness harness({ false, QStringLiteral("en"), QSize(600, 500) });
    FavoriteDevice second = phone();
    second.id = QStringLiteral("tablet-id");
    second.fingerprint = QStringLiteral("bb");
    second.alias = QStringLiteral("Tablet");
    QQuickItem* handle = showTabWith(fixture, harness, { phone(), second });
    ASSERT_TRUE(handle);
    QQuickItem* row = harness.find(QStringLiteral("pairedDevice0"));
    ASSERT_TRUE(row);
    const auto elevation = [row] { return row->property("elevation").toDouble(); };
    EXPECT_EQ(elevation(), 0);

    // Attached while the row is at rest and before the press, so the first entry is the start of
    // the lift.
    LiftProbe probe(row);
    const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    QTest::mousePress(&harness.window(), Qt::LeftButton, {}, start);
    // Ten pixels start the drag but stay well under half a row; the next test asserts that rows
    // are more than 64 apart.
    QTest::mouseMove(&harness.window(), start + QPoint(0, 10));
    // The release must wait for the full height. Let go earlier, the row would start down from
    // less than 6 and the second entry would differ.
    ASSERT_TRUE(spinUntil([&] { return elevation() == 6; }));
    QTest::mouseRelease(&harness.window(), Qt::LeftButton, {}, start + QPoint(0, 10));
    ASSERT_TRUE(spinUntil([&] { return elevation() == 0; }));
    // Lifted from 0 and set down from 6: the elevation moves over time, not at once.
    ASSERT_EQ(probe.seen.size(), 2);
    EXPECT_EQ(probe.seen[0], std::make_pair(true, 0.0));
    EXPECT_EQ(probe.seen[1], std::make_pair(false, 6.0));
    // A drag shorter than half a row keeps the order.
    EXPECT_EQ(
        fixture.container().read(favoriteDevicesProvider).state().first().id, QStringLiteral("phone-id"));
}

// While a row is dragged the rows it passes step into the place it left, and the hover
// highlight takes the rounded card's shape.
TEST(DevicesViews, TheRowsADraggedRowPassesMakeRoomAndTheHighlightIsTheCardsShape)
{
    PairingClientFixture fixture;
    ViewHarness harness({ false, QStringLiteral("en"), QSize(600, 500) });
    QList<FavoriteDevice> devices;
    for (const QString& name :
        { QStringLiteral("Phone"), QStringLiteral("Tablet"), QStringLiteral("Laptop") }) {
        FavoriteDevice device = phone();
        device.id = name.toLower();
        // The size before appending numbers the devices 0, 1 and 2, which keeps the fingerprints
        // distinct.
        device.fingerprint = QString::number(devices.size());
        device.alias = name;
        devices.append(device);
    }
    QQuickItem* handle = showTabWith(fixture, harness, devices);
    ASSERT_TRUE(handle);
    // The remove buttons serve as markers for their rows: they move along with them, so their
    // scene positions tell where each row stands.
    QQuickItem* secondButton = harness.find(QStringLiteral("removeDevice1"));
    QQuickItem* thirdButton = harness.find(QStringLiteral("removeDevice2"));
    ASSERT_TRUE(secondButton && thirdButton);
    const auto sceneY = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };
    const qreal secondAt = sceneY(secondButton);
    const qreal thirdAt = sceneY(thirdButton);
    // The distance from one row to the next, taken before anything moves. The drag length and the
    // expected positions below are derived from it.
    const qreal step = thirdAt - secondAt;
    ASSERT_GT(step, 64);

    // The highlight under the pointer is rounded like the card it lights. The test platform
    // reports no hover effects, which a desktop has.
    QQuickItem* pairedRow = harness.find(QStringLiteral("pairedDevice1"));
    ASSERT_TRUE(pairedRow);
    auto* highlight = pairedRow->findChild<QQuickItem*>(QStringLiteral("rowHighlight"));
    ASSERT_TRUE(highlight) << "the row's own highlight";
    ASSERT_TRUE(highlight->parentItem());
    highlight->parentItem()->setProperty("hoverEnabled", true);
    // In the button's own coordinates -120 lies to its left, so the pointer is over the row but
    // not over the button.
    const QPoint overSecond = secondButton->mapToScene(QPointF(-120, secondButton->height() / 2)).toPoint();
    QTest::mouseMove(&harness.window(), overSecond - QPoint(10, 0));
    QTest::mouseMove(&harness.window(), overSecond);
    EXPECT_TRUE(spinUntil([&] { return highlight->property("color").value<QColor>().alpha() > 0; }))
        << "a highlight shows under the pointer";
    EXPECT_EQ(highlight->property("radius").toDouble(), 16);
    EXPECT_EQ(highlight->width(), pairedRow->findChild<QQuickItem*>(QStringLiteral("rowCard"))->width());

    // Row 0 held a little past the second row: the second row moves up into its place, the
    // third stays.
    const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    QTest::mousePress(&harness.window(), Qt::LeftButton, {}, start);
    // The pointer travels in steps of ten and then to the exact end. With a step of 80 the end is
    // 96: the loop stops at 90 and the last move covers the rest. At 1.2 rows the dragged row has
    // passed the second but is nearer to it than to the third.
    for (int dy = 10; dy <= int(step * 1.2); dy += 10)
        QTest::mouseMove(&harness.window(), start + QPoint(0, dy));
    const QPoint held = start + QPoint(0, int(step * 1.2));
    QTest::mouseMove(&harness.window(), held);
    // The row slides into place, so its position is polled, with half a pixel allowed for
    // rounding.
    EXPECT_TRUE(spinUntil([&] { return qAbs(sceneY(secondButton) - (secondAt - step)) < 0.5; }))
        << "the second row stands at " << sceneY(secondButton) << ", not " << secondAt - step;
    EXPECT_NEAR(sceneY(thirdButton), thirdAt, 0.5);

    QTest::mouseRelease(&harness.window(), Qt::LeftButton, {}, held);
    // The drop reaches the stored list through the notifier, possibly after the release has
    // returned, so the new order is awaited. Phone moves from index 0 to 1, giving tablet, phone,
    // laptop.
    ASSERT_TRUE(spinUntil([&] {
        return fixture.container().read(favoriteDevicesProvider).state().first().id
            == QStringLiteral("tablet");
    }));
    const QList<FavoriteDevice> order = fixture.container().read(favoriteDevicesProvider).state();
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ(order[1].id, QStringLiteral("phone"));
    EXPECT_EQ(order[2].id, QStringLiteral("laptop"));
}

} // namespace
} // namespace wendaro

#include "devices_views_test.moc"
