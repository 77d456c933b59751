/*
 * Checks how a window's frame is stored, read back and turned into a size and position on the
 * current displays. A table gives planWindowRestore plain values, the WindowDimensions tests go
 * through a fresh preferences store, and the last test takes the whole path from a saved frame to
 * a real QWindow.
 */
#include "core/persistence/store_test_support.h"
#include "core/window/window_placement.h"

#include <gtest/gtest.h>
#include <QWindow>

namespace wendaro {
namespace {

using testing::failureOf;
using testing::freshStore;

// One row of the table: displays and stored go into planWindowRestore, size and position must come
// out, and name labels a failing row.
struct PlacementCase {
    const char* name;
    QList<QRectF> displays;
    StoredWindowDimensions stored;
    QSizeF size;
    std::optional<QPointF> position; // none: centred
};

TEST(WindowPlacement, ChoosesSizeAndPositionFromStoredFrameAndDisplays)
{
    // The usable area starts at y 25, and its far edges are x 1280 and y 800.
    const QList<QRectF> laptop { QRectF(0, 25, 1280, 775) };
    // A corner on no display discards the stored size too: 900 x 700 at x -2000 gives 820 x 680,
    // centred. A display of 390 x 460 still gets 400 x 500, although that is larger than the
    // display.
    const PlacementCase cases[] = {
        { "nothing stored", laptop, {}, QSizeF(820, 680), std::nullopt },
        { "tiny display", { QRectF(0, 0, 390, 460) }, {}, QSizeF(400, 500), std::nullopt },
        { "corner on no display", laptop, { QSizeF(900, 700), QPointF(-2000, 100) }, QSizeF(820, 680),
            std::nullopt },
        { "small stored size kept", laptop, { QSizeF(300, 300), QPointF(100, 100) }, QSizeF(300, 300),
            QPointF(100, 100) },
        { "position without size", laptop, { std::nullopt, QPointF(100, 100) }, QSizeF(820, 680),
            QPointF(100, 100) },
        { "second display", { QRectF(0, 0, 1280, 800), QRectF(1280, 0, 1920, 1080) },
            { QSizeF(1000, 900), QPointF(1500, 50) }, QSizeF(1000, 900), QPointF(1500, 50) },
        { "right edge is outside", laptop, { QSizeF(500, 500), QPointF(1280, 100) }, QSizeF(820, 680),
            std::nullopt },
    };
    for (const PlacementCase& c : cases) {
        const WindowPlacement placement = planWindowRestore(c.stored, c.displays);
        EXPECT_EQ(placement.size, c.size) << c.name;
        EXPECT_EQ(placement.position, c.position) << c.name;
    }
}

TEST(WindowDimensions, SavesAsJsonAndReadsItBack)
{
    auto persistence = std::make_shared<PersistenceService>(freshStore());
    WindowDimensionsService service(persistence);
    ASSERT_FALSE(failureOf(service.save(QPointF(100, 120), QSizeF(820, 680))));
    // The text is compared literally, so the order of the keys and the ".0" of whole numbers are
    // part of the stored format.
    EXPECT_EQ(persistence->store().readString(QStringLiteral("window_dimensions")),
        QStringLiteral(R"({"x":100.0,"y":120.0,"width":820.0,"height":680.0})"));
    const StoredWindowDimensions read = service.read();
    EXPECT_EQ(read.position, QPointF(100, 120));
    EXPECT_EQ(read.size, QSizeF(820, 680));
}

TEST(WindowDimensions, FallsBackToTheOlderKeysWhenTheFrameIsUnreadable)
{
    // Not JSON, a width of the wrong type, and an array instead of an object. In the second, x and
    // y are valid numbers, yet the position must come from the older keys: the frame counts as a
    // whole or not at all.
    for (const QString& stored : { QStringLiteral("{not json"),
             QStringLiteral(R"({"x":1,"y":2,"width":"wide","height":4})"), QStringLiteral("[1,2,3,4]") }) {
        PreferencesStore store = freshStore();
        ASSERT_FALSE(failureOf(store.writeString(QStringLiteral("window_dimensions"), stored)));
        ASSERT_FALSE(failureOf(store.writeDouble(QStringLiteral("window_pos_x"), 10)));
        ASSERT_FALSE(failureOf(store.writeDouble(QStringLiteral("window_pos_y"), 20)));
        ASSERT_FALSE(failureOf(store.writeDouble(QStringLiteral("window_width"), 640)));
        const StoredWindowDimensions read = readWindowDimensions(PersistenceService(store));
        EXPECT_EQ(read.position, QPointF(10, 20)) << stored.toStdString();
        // The height is missing, so there is no older size.
        EXPECT_EQ(read.size, std::nullopt) << stored.toStdString();
    }
}

} // namespace
} // namespace wendaro

namespace wendaro {
namespace {

TEST(WindowPlacement, RestoreAppliesTheStoredFrameAndTheMinimumSize)
{
    auto persistence = std::make_shared<PersistenceService>(freshStore());
    WindowDimensionsService service(persistence);
    ASSERT_FALSE(failureOf(service.save(QPointF(30, 40), QSizeF(450, 520))));
    QWindow window;
    restoreWindow(window, service);
    // The stored 450 x 520 lies above this minimum, so it is applied unchanged below.
    EXPECT_EQ(window.minimumSize(), QSize(400, 500));
    EXPECT_EQ(window.position(), QPoint(30, 40));
    EXPECT_EQ(window.size(), QSize(450, 520));
}

} // namespace
} // namespace wendaro
