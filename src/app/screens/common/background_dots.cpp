#include "screens/common/background_dots.h"

#include "screens/common/dot_lattice.h"

#include <cmath>
#include <memory>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGRendererInterface>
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

// The software renderer draws no custom geometry: there the dots the item covers are drawn
// into an image of its size, as large as the item but in memory the renderer reads anyway.
QSGNode* softwareDotsNode(QSGNode* old, QQuickWindow& window, const QColor& color,
    const DotLatticePlacement& placement, QPointF offset)
{
    const QImage image = dotLatticeImage(color, placement, offset, window.effectiveDevicePixelRatio());
    // A new node with each image: the node deletes the texture it owns only with itself.
    delete old;
    QSGImageNode* node = window.createImageNode();
    node->setOwnsTexture(true);
    node->setTexture(window.createTextureFromImage(image));
    node->setSourceRect(QRectF(QPointF(0, 0), image.size()));
    node->setRect(placement.area);
    return node;
}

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

void BackgroundDots::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    // On a screen of another density the tile is drawn again at the new ratio.
    if (change == ItemDevicePixelRatioHasChanged) {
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
    if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        return softwareDotsNode(old, *window(), m_color, placement, m_offset);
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
