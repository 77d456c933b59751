/*
 * Picks the first frame of a window from the stored dimensions and the displays' available areas,
 * then applies it. planWindowRestore works on plain values and touches neither a window nor a
 * screen; restoreWindow feeds it and carries the plan out. A plan without a position leaves the
 * placing to restoreWindow, which centres.
 */
#include "core/window/window_placement.h"

#include <algorithm>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace wendaro {

QList<QRectF> displayAreas()
{
    QList<QRectF> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        // Goes first because planWindowRestore takes the first area as the measure for the default
        // size.
        areas.append(primary->availableGeometry());
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            areas.append(screen->availableGeometry());
        }
    }
    return areas;
}

QSizeF defaultWindowSize(QSizeF available)
{
    // The minimum wins over the display: 1366 x 728 gives 820 x 680, while 600 x 450 gives 600 x
    // 500, taller than the area.
    return { std::max(kMinimumWindowSize.width(), std::min(available.width(), kPreferredWindowSize.width())),
        std::max(kMinimumWindowSize.height(), std::min(available.height(), kPreferredWindowSize.height())) };
}

bool isPositionOnDisplay(const std::optional<QPointF>& position, const QList<QRectF>& displays)
{
    if (!position) {
        return false;
    }
    return std::any_of(displays.begin(), displays.end(), [&](const QRectF& area) {
        // Right and bottom edges are excluded, so with two 1920 wide areas side by side x = 1920
        // belongs to the second alone.
        return area.left() <= position->x() && position->x() < area.left() + area.width()
            && area.top() <= position->y() && position->y() < area.top() + area.height();
    });
}

WindowPlacement planWindowRestore(const StoredWindowDimensions& stored, const QList<QRectF>& displays)
{
    const QSizeF available = displays.isEmpty() ? kPreferredWindowSize : displays.constFirst().size();
    if (isPositionOnDisplay(stored.position, displays)) {
        return { stored.size.value_or(defaultWindowSize(available)), stored.position };
    }
    return { defaultWindowSize(available), std::nullopt };
}

void restoreWindow(QWindow& window, const WindowDimensionsService& service)
{
    window.setMinimumSize(kMinimumWindowSize.toSize());
    const WindowPlacement placement = planWindowRestore(service.read(), displayAreas());
    // Comes before the centring below, which halves the window's new width and height.
    window.resize(placement.size.toSize());
    if (placement.position) {
        window.setPosition(placement.position->toPoint());
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        const QRect area = screen->availableGeometry();
        window.setPosition(area.center() - QPoint(window.width() / 2, window.height() / 2));
    }
}

} // namespace wendaro
