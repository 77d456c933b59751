#pragma once

#include <QImage>
#include <QQuickItem>
#include <QRectF>
#include <QString>

namespace wendaro::testing {

// What a person would find wrong with a text item in a picture of its window: not drawn,
// cut off by the window or a clipping parent, covered, or too faint against what lies
// behind it. Empty when the text reads well. `image` is the window's grab at `pixelRatio`.
QString textLegibilityProblem(
    const QImage& image, qreal pixelRatio, const QQuickItem& text, double minContrast = 3.0);

// The part of a text item its glyphs take, in window coordinates.
QRectF paintedTextRect(const QQuickItem& text);

// WCAG contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(QRgb a, QRgb b);

} // namespace wendaro::testing
