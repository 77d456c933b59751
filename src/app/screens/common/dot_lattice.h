#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace wendaro {

// The faint dots behind the side bar and the title bars: 2x2 dots 22 px apart, every other
// row shifted by half a step, laid over the whole window from its top-left corner. A bar
// draws the part of that lattice it covers, so that it lines up with the window around it.
constexpr int kDotStep = 22;
// One period of the lattice: one step wide, two rows high.
constexpr QSizeF kDotTileSize(kDotStep, 2 * kDotStep);

// One period of the lattice in `color`, at the device pixel ratio; a dot on the tile's edge
// wraps to the opposite edge, so that tiles laid side by side from the window's corner
// draw whole dots.
QImage dotLatticeTile(const QColor& color, qreal devicePixelRatio);

// Where an item draws the tile, repeated: `area` in the item's coordinates, and `tiles` the
// same rectangle in periods of the lattice (the tile's texture coordinates, repeating).
struct DotLatticePlacement {
    QRectF area;
    QRectF tiles;
};

// For an item of `itemSize` that stands at `offset` in a window of `windowSize`. Dots whose
// centre falls outside the window are left out, on the right and bottom edges as on the left.
DotLatticePlacement placeDotLattice(QPointF offset, QSizeF itemSize, QSizeF windowSize);

// The dots of that placement drawn into an image of its area, for a renderer that cannot
// repeat a texture.
QImage dotLatticeImage(
    const QColor& color, const DotLatticePlacement& placement, QPointF offset, qreal devicePixelRatio);

} // namespace wendaro
