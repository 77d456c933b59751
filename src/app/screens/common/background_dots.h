#pragma once

#include <QColor>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The dots of the window-sized lattice (dot_lattice.h) that fall within this item, drawn
// from one small tile repeated: the item holds a texture of one period of the lattice,
// not an image as large as itself.
class BackgroundDots : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // Where this item stands in the window the lattice covers, and that window's size.
    Q_PROPERTY(QPointF offset READ offset WRITE setOffset NOTIFY offsetChanged)
    Q_PROPERTY(QSizeF windowSize READ windowSize WRITE setWindowSize NOTIFY windowSizeChanged)
public:
    explicit BackgroundDots(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QPointF offset() const { return m_offset; }
    void setOffset(QPointF offset);
    QSizeF windowSize() const { return m_windowSize; }
    void setWindowSize(QSizeF size);

Q_SIGNALS:
    void colorChanged();
    void offsetChanged();
    void windowSizeChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    QColor m_color;
    QPointF m_offset;
    QSizeF m_windowSize;
    // The tile is made again for another colour or another device pixel ratio.
    bool m_tileChanged = true;
    qreal m_tileRatio = 0;
};

} // namespace wendaro
