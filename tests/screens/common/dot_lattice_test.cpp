#include "screens/common/dot_lattice.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QPainter>

namespace wendaro {
namespace {

const QColor kDotColor = QColor::fromRgbF(0.2f, 0.4f, 0.8f, 0.08f);

// The bar's picture as the dots were drawn one by one: a dot every step from half a step in,
// every other row shifted by half a step, each dot kept when its centre is inside the window.
QImage dotsOneByOne(QPoint offset, QSize itemSize, QSize windowSize)
{
    QImage image(itemSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const int width = std::max(windowSize.width(), itemSize.width());
    const int height = std::max(windowSize.height(), itemSize.height());
    for (int row = 0, y = kDotStep / 2; y < height; ++row, y += kDotStep) {
        const int shift = row % 2 == 0 ? kDotStep / 2 : 0;
        for (int x = kDotStep / 2 + shift; x < width; x += kDotStep) {
            painter.fillRect(x - 1 - offset.x(), y - 1 - offset.y(), 2, 2, kDotColor);
        }
    }
    return image;
}

// The bar's picture as the scene graph draws it: the tile repeated over the placement's
// area, each pixel taking the texel under its centre.
QImage dotsFromTile(QPoint offset, QSize itemSize, QSize windowSize)
{
    const QImage tile = dotLatticeTile(kDotColor, 1);
    const DotLatticePlacement placement = placeDotLattice(offset, itemSize, windowSize);
    QImage image(itemSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF area = placement.area;
    for (int y = 0; y < itemSize.height(); ++y) {
        for (int x = 0; x < itemSize.width(); ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            if (!area.contains(centre)) {
                continue;
            }
            const qreal u = placement.tiles.left()
                + (centre.x() - area.left()) / area.width() * placement.tiles.width();
            const qreal v = placement.tiles.top()
                + (centre.y() - area.top()) / area.height() * placement.tiles.height();
            const int texelX = int(std::floor((u - std::floor(u)) * tile.width()));
            const int texelY = int(std::floor((v - std::floor(v)) * tile.height()));
            image.setPixel(x, y, tile.pixel(texelX, texelY));
        }
    }
    return image;
}

// The bar's picture as the software renderer draws it: the placement's image at its area.
QImage dotsFromImage(QPoint offset, QSize itemSize, QSize windowSize)
{
    const DotLatticePlacement placement = placeDotLattice(offset, itemSize, windowSize);
    QImage image(itemSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!placement.area.isEmpty()) {
        QPainter painter(&image);
        painter.drawImage(placement.area.topLeft(), dotLatticeImage(kDotColor, placement, offset, 1));
    }
    return image;
}

TEST(DotLattice, TheRepeatedTileDrawsTheSameDotsAsDrawingThemOneByOne)
{
    struct Case {
        const char* what;
        QPoint offset;
        QSize item;
        QSize window;
    };
    const Case cases[] = {
        { "side bar at the window's left edge", { 0, 0 }, { 80, 500 }, { 600, 500 } },
        { "side bar at the right edge, off the step", { 520, 0 }, { 80, 500 }, { 600, 500 } },
        { "side bar at the right edge, on a half step", { 517, 0 }, { 83, 500 }, { 600, 500 } },
        { "title bar below the top", { 0, 37 }, { 600, 64 }, { 600, 500 } },
        { "window a whole number of steps wide and a half step past rows high", { 0, 0 }, { 440, 99 },
            { 440, 99 } },
        { "window half a step past whole steps wide", { 300, 0 }, { 99, 77 }, { 99 + 300, 77 } },
        { "window one pixel past a dot's centre", { 0, 0 }, { 441, 100 }, { 441, 100 } },
        { "bar larger than the window it is given", { 0, 0 }, { 200, 120 }, { 50, 30 } },
        { "bar wholly outside the window", { 700, 0 }, { 80, 64 }, { 600, 500 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage expected = dotsOneByOne(c.offset, c.item, c.window);
        // By the scene graph repeating the tile, and by the software renderer's image.
        for (const QImage& drawn :
            { dotsFromTile(c.offset, c.item, c.window), dotsFromImage(c.offset, c.item, c.window) }) {
            int differing = 0;
            for (int y = 0; y < expected.height(); ++y) {
                for (int x = 0; x < expected.width(); ++x) {
                    if (expected.pixel(x, y) != drawn.pixel(x, y) && differing++ < 3) {
                        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << expected.pixel(x, y)
                                      << " expected, " << drawn.pixel(x, y) << " drawn";
                    }
                }
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

} // namespace
} // namespace wendaro
