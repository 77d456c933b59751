#pragma once

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

namespace wendaro::testing {

// The texts a picture of `window` shows inside `scope` (a popup's frame, or the whole
// window), checked as a person reads them: each one inside the window and not cut by a
// frame that clips it (a scrolling view may cut its rows), drawn in a colour that stands out
// from its ground, and wrapped between words only. One line per text that fails, naming
// the text and why.
QStringList unreadableTexts(const QQuickWindow& window, const QImage& image, QQuickItem* scope);

// The texts among `wanted` that the picture does not show whole (absent, hidden or cut).
QStringList missingTexts(const QQuickWindow& window, QQuickItem* scope, const QStringList& wanted);

// The frame of the popup that holds `item`, or the window's content when none does.
QQuickItem* readingScopeOf(const QQuickWindow& window, QQuickItem* item);

// The contrast ratio of two colours (1 to 21), as the accessibility guidelines define it.
double contrastRatio(const QColor& a, const QColor& b);

} // namespace wendaro::testing
