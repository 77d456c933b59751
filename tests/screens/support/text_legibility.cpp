/*
 * Judges whether a text item can be read in a picture of its window, from the item's geometry and
 * from the picture's pixels. textLegibilityProblem checks visibility, opacity, room, window and
 * clipping parents first, then counts pixels, and returns at the first thing wrong.
 * paintedTextRect supplies the rectangle that the geometric checks and the pixel count share, in
 * scene coordinates, which the pixel ratio turns into picture pixels. The colour helpers predict
 * how the text should look on its ground, and no state is kept between calls.
 */
#include "screens/support/text_legibility.h"

#include <algorithm>
#include <cmath>
#include <QColor>
#include <QHash>

namespace wendaro::testing {

namespace {

// Turns an 8-bit sRGB channel into linear light from 0 to 1. Values up to 10 (10 / 255 = 0.0392)
// take the straight part of the curve, 11 and above the power part.
double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb colour)
{
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour))
        + 0.0722 * channel(qBlue(colour));
}

// Lays one colour over an opaque one, channel by channel. Black at alpha 0.5 over white gives
// 127.5, rounded to 128; the result is opaque again.
QRgb blend(const QColor& over, double alpha, QRgb under)
{
    const auto mix
        = [&](int top, int bottom) { return int(std::lround(top * alpha + bottom * (1 - alpha))); };
    return qRgb(
        mix(over.red(), qRed(under)), mix(over.green(), qGreen(under)), mix(over.blue(), qBlue(under)));
}

// Item opacity multiplies down the tree: 0.5 inside a parent at 0.5 shows at 0.25.
double effectiveOpacity(const QQuickItem& item)
{
    double opacity = 1;
    for (const QQuickItem* at = &item; at; at = at->parentItem())
        opacity *= at->opacity();
    return opacity;
}

QString describe(const QRectF& rect)
{
    return QStringLiteral("(%1,%2 %3x%4)")
        .arg(rect.x(), 0, 'f', 1)
        .arg(rect.y(), 0, 'f', 1)
        .arg(rect.width(), 0, 'f', 1)
        .arg(rect.height(), 0, 'f', 1);
}

} // namespace

// The order of the colours does not matter. The 0.05 keeps black from dividing by zero: white on
// black is 1.05 / 0.05 = 21.
double contrastRatio(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QRectF paintedTextRect(const QQuickItem& text)
{
    // The content can be larger than the item, so the item's own size caps it. The effective
    // alignment is read because a mirrored layout swaps left and right; content 40 wide centred in
    // an item of 100 starts at x = 30.
    const double width = std::min(text.width(), text.property("contentWidth").toDouble());
    const double height = std::min(text.height(), text.property("contentHeight").toDouble());
    const int horizontal = text.property("effectiveHorizontalAlignment").toInt();
    const int vertical = text.property("verticalAlignment").toInt();
    double x = 0;
    if (horizontal & Qt::AlignRight)
        x = text.width() - width;
    else if (horizontal & Qt::AlignHCenter)
        x = (text.width() - width) / 2;
    double y = 0;
    if (vertical & Qt::AlignBottom)
        y = text.height() - height;
    else if (vertical & Qt::AlignVCenter)
        y = (text.height() - height) / 2;
    return text.mapRectToScene(QRectF(x, y, width, height));
}

QString textLegibilityProblem(
    const QImage& image, qreal pixelRatio, const QQuickItem& text, double minContrast)
{
    const QString what = QStringLiteral("\"%1\" ").arg(text.property("text").toString());
    if (!text.isVisible() || text.property("text").toString().isEmpty())
        return what + QStringLiteral("is not shown");
    const double opacity = effectiveOpacity(text);
    if (opacity < 0.3)
        return what + QStringLiteral("is almost transparent");
    const QRectF painted = paintedTextRect(text);
    if (painted.width() < 4 || painted.height() < 4)
        return what + QStringLiteral("has no room: ") + describe(painted);
    // The grab is in device pixels and the items are not: 1200x1000 at ratio 2 is a window of
    // 600x500. The half unit of slack here and below absorbs rounding.
    const QRectF window(QPointF(0, 0), QSizeF(image.size()) / pixelRatio);
    if (!window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(painted))
        return what + QStringLiteral("leaves the window: ") + describe(painted);
    for (const QQuickItem* parent = text.parentItem(); parent; parent = parent->parentItem()) {
        if (!parent->clip())
            continue;
        const QRectF shown = parent->mapRectToScene(parent->boundingRect());
        if (!shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(painted))
            return what + QStringLiteral("is cut off at ") + describe(shown) + QStringLiteral(": ")
                + describe(painted);
    }

    // What lies behind is the colour most of the text's area has; the glyphs are the pixels
    // that stand out from it.
    const QRect pixels = QRectF(painted.topLeft() * pixelRatio, painted.size() * pixelRatio)
                             .toAlignedRect()
                             .intersected(image.rect());
    // Alpha is forced to opaque so that pixels differing only in alpha count as one colour.
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    const QColor colour = text.property("color").value<QColor>();
    // The item's declared colour is judged, not its pixels, because smoothed glyph edges are
    // mixtures with the ground.
    const QRgb expected = blend(colour, colour.alphaF() * opacity, background);
    const double contrast = contrastRatio(expected, background);
    if (contrast < minContrast)
        return what
            + QStringLiteral("is too faint: contrast %1 against %2")
                  .arg(contrast, 0, 'f', 2)
                  .arg(QColor(background).name());
    int ink = 0;
    // A pixel is ink from a third of the way between no contrast and the expected one, so smoothed
    // edges count too: for a contrast of 4 the bar is 2.
    const double inkContrast = 1 + (contrast - 1) / 3;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (contrastRatio(it.key(), background) >= inkContrast)
            ink += it.value();
    }
    // One pixel in a hundred must be ink, and never fewer than six: an area of 100x20 needs 20. A
    // plain item lying over the text becomes the commonest colour itself and leaves no ink.
    if (ink < std::max(6, pixels.width() * pixels.height() / 100))
        return what + QStringLiteral("is not drawn or is covered at ") + describe(painted);
    return {};
}

} // namespace wendaro::testing
