#include "screens/common/background_dots.h"

#include "screens/common/dot_lattice.h"

#include <cmath>
#include <memory>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGTexture>
#include <QSGTextureMaterial>

namespace wendaro {

namespace {

// The quad the tile repeats over, and the tile's texture, which it owns.
class DotsNode : public QSGGeometryNode {
public:
    DotsNode()
        : m_geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4)
    {
        m_geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
        setGeometry(&m_geometry);
        m_material.setHorizontalWrapMode(QSGTexture::Repeat);
        m_material.setVerticalWrapMode(QSGTexture::Repeat);
        m_material.setFlag(QSGMaterial::Blending);
        setMaterial(&m_material);
    }

    void setTexture(std::unique_ptr<QSGTexture> texture, bool sharp)
    {
        m_texture = std::move(texture);
        m_material.setTexture(m_texture.get());
        // At a whole device pixel ratio each texel lands on one pixel, as the dots were drawn.
        m_material.setFiltering(sharp ? QSGTexture::Nearest : QSGTexture::Linear);
        markDirty(DirtyMaterial);
    }

    void place(const DotLatticePlacement& placement)
    {
        QSGGeometry::updateTexturedRectGeometry(&m_geometry, placement.area, placement.tiles);
        markDirty(DirtyGeometry);
    }

private:
    QSGGeometry m_geometry;
    QSGTextureMaterial m_material;
    std::unique_ptr<QSGTexture> m_texture;
};

} // namespace

BackgroundDots::BackgroundDots(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void BackgroundDots::setColor(const QColor& color)
{
    if (color == m_color) {
        return;
    }
    m_color = color;
    m_tileChanged = true;
    update();
    Q_EMIT colorChanged();
}

void BackgroundDots::setOffset(QPointF offset)
{
    if (offset == m_offset) {
        return;
    }
    m_offset = offset;
    update();
    Q_EMIT offsetChanged();
}

void BackgroundDots::setWindowSize(QSizeF size)
{
    if (size == m_windowSize) {
        return;
    }
    m_windowSize = size;
    update();
    Q_EMIT windowSizeChanged();
}

void BackgroundDots::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
    }
}

QSGNode* BackgroundDots::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    const DotLatticePlacement placement = placeDotLattice(m_offset, size(), m_windowSize);
    if (placement.area.isEmpty() || m_color.alpha() == 0) {
        delete old;
        m_tileChanged = true;
        return nullptr;
    }
    auto* node = static_cast<DotsNode*>(old);
    if (!node) {
        node = new DotsNode;
        m_tileChanged = true;
    }
    const qreal ratio = window()->effectiveDevicePixelRatio();
    if (m_tileChanged || ratio != m_tileRatio) {
        // Not in the shared atlas: a texture repeats only when it is a whole texture.
        std::unique_ptr<QSGTexture> texture(window()->createTextureFromImage(dotLatticeTile(m_color, ratio)));
        node->setTexture(std::move(texture), ratio == std::round(ratio));
        m_tileChanged = false;
        m_tileRatio = ratio;
    }
    node->place(placement);
    return node;
}

} // namespace wendaro
