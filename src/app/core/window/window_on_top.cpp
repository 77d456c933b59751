#include "core/window/window_on_top.h"

#include <QWindow>

namespace wendaro {

bool isAppWindowOnTop(const QWindow& window)
{
    return window.isVisible() && !window.windowStates().testFlag(Qt::WindowMinimized) && window.isActive();
}

} // namespace wendaro
