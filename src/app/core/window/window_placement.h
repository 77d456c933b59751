#pragma once

#include "core/window/window_dimensions.h"

#include <QList>
#include <QRectF>

class QWindow;

namespace wendaro {

inline constexpr QSizeF kMinimumWindowSize { 400, 500 };
inline constexpr QSizeF kPreferredWindowSize { 820, 680 };

// Where the window opens: a size, and a position or none to centre it.
struct WindowPlacement {
    QSizeF size;
    std::optional<QPointF> position;
};

// The visible areas of the displays, the primary display first.
QList<QRectF> displayAreas();

QSizeF defaultWindowSize(QSizeF available);
bool isPositionOnDisplay(const std::optional<QPointF>& position, const QList<QRectF>& displays);

// A stored frame counts only when its corner lies on a display; its size is then taken as
// stored, else the default size for the primary display applies and the window is centred.
WindowPlacement planWindowRestore(const StoredWindowDimensions& stored, const QList<QRectF>& displays);

// Sets the minimum size and the first frame; centres on the display under the pointer.
void restoreWindow(QWindow& window, const WindowDimensionsService& service);

} // namespace wendaro
