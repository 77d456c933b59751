#pragma once

#include <functional>
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace wendaro::testing {

class ViewHarness;

// The texts a picture of `window` shows inside `scope` (a popup's frame, or the whole
// window), checked as a person reads them: each one inside the window and not cut by a
// frame that clips it (a scrolling view may cut its rows), drawn in a colour that stands out
// from its ground, wrapped between words only, and in a right-to-left layout not left at the
// left edge. One line per text that fails, naming the text and why.
QStringList unreadableTexts(const QQuickWindow& window, const QImage& image, QQuickItem* scope);

// The texts among `wanted` that the picture does not show whole (absent, hidden or cut).
QStringList missingTexts(const QQuickWindow& window, QQuickItem* scope, const QStringList& wanted);

// Calls `visitor` with `item` and each item under it, leaving out what is hidden and all
// that is under it.
void visitItems(QQuickItem* item, const std::function<void(QQuickItem*)>& visitor);

// The frame of the popup that holds `item`, or the window's content when none does.
QQuickItem* readingScopeOf(const QQuickWindow& window, QQuickItem* item);

// The contrast ratio of two opaque colours (1 to 21), as the accessibility guidelines define it.
double contrastRatio(const QColor& a, const QColor& b);
double contrastRatio(QRgb a, QRgb b);

// Expects each named item to show its text as a person can read it in `image` (a grab of the
// harness's window): shown, not empty, inside the window and every clipping parent, not cut
// short with an ellipsis, drawn at all, and standing out from what lies behind it (3:1 at
// least, the text's colour laid over the commonest colour under it that is not its own).
void expectReadable(const ViewHarness& harness, const QImage& image, const QStringList& objectNames);

// What a person would find wrong with one text item in a picture of its window: not drawn,
// cut off by the window or a clipping parent, covered, or fainter than `minContrast` against
// what lies behind it. Empty when the text reads well. `image` is the window's grab at
// `pixelRatio`.
QString textLegibilityProblem(
    const QImage& image, qreal pixelRatio, const QQuickItem& text, double minContrast = 3.0);

// The colour most pixels of `image` (a grab at `pixelRatio`) have within `area`, in window
// coordinates.
QColor commonestColour(const QImage& image, const QRectF& area, qreal pixelRatio);

// The part of a text item its glyphs take, in window coordinates.
QRectF paintedTextRect(const QQuickItem& text);

} // namespace wendaro::testing
