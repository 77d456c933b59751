#include "screens/common/dot_lattice.h"

#include <cmath>
#include <QPainter>

namespace wendaro {

namespace {

constexpr qreal kHalfStep = kDotStep / 2.0;
constexpr qreal kDotSide = 2;

// The edge, at or before `windowEdge`, where the drawn dots end. Dots are centred on
// multiples of half a step; one centred on or just past the window's edge is left out, and
// with it the part of it that would show inside the window.
qreal lastDotEdge(qreal windowEdge)
{
    const qreal firstOutside = std::ceil(windowEdge / kHalfStep) * kHalfStep;
    return firstOutside < windowEdge + kDotSide / 2 ? firstOutside - kDotSide / 2 : windowEdge;
}

} // namespace

QImage dotLatticeTile(const QColor& color, qreal devicePixelRatio)
{
    const QSize pixels = (kDotTileSize * devicePixelRatio).toSize().expandedTo(QSize(1, 1));
    QImage tile(pixels, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(devicePixelRatio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    const qreal half = kDotSide / 2;
    // The upper row's dots sit on the step, the lower row's half a step further on.
    for (const QPointF centre :
        { QPointF(0, kHalfStep), QPointF(kDotStep, kHalfStep), QPointF(kHalfStep, kDotStep + kHalfStep) }) {
        painter.fillRect(QRectF(centre.x() - half, centre.y() - half, kDotSide, kDotSide), color);
    }
    return tile;
}

DotLatticePlacement placeDotLattice(QPointF offset, QSizeF itemSize, QSizeF windowSize)
{
    // In the window's coordinates. The leftmost column of dots, centred on the window's left
    // edge, is left out; the top row is centred half a step down.
    const qreal right = lastDotEdge(std::max(windowSize.width(), itemSize.width()));
    const qreal bottom = lastDotEdge(std::max(windowSize.height(), itemSize.height()));
    const QRectF lattice(QPointF(kDotSide / 2, 0), QPointF(right, bottom));
    const QRectF drawn = lattice.intersected(QRectF(offset, itemSize));
    if (drawn.isEmpty()) {
        return {};
    }
    const QRectF tiles(drawn.x() / kDotTileSize.width(), drawn.y() / kDotTileSize.height(),
        drawn.width() / kDotTileSize.width(), drawn.height() / kDotTileSize.height());
    return { drawn.translated(-offset), tiles };
}

QImage dotLatticeImage(
    const QColor& color, const DotLatticePlacement& placement, QPointF offset, qreal devicePixelRatio)
{
    QImage image((placement.area.size() * devicePixelRatio).toSize().expandedTo(QSize(1, 1)),
        QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(devicePixelRatio, devicePixelRatio);
    // The tile's corner on the window's corner, seen from the image's corner.
    painter.setBrushOrigin(-(placement.area.topLeft() + offset));
    painter.fillRect(QRectF(QPointF(0, 0), placement.area.size()), QBrush(dotLatticeTile(color, 1)));
    return image;
}

} // namespace wendaro
