/*
 * Shows and hides a window by direct calls on it, without keeping state.
 */
#include "core/window/window_actions.h"

#include <QWindow>

namespace wendaro {

void showAppWindow(QWindow& window)
{
    if (window.windowStates().testFlag(Qt::WindowMinimized)) {
        // Clears only the minimized flag, so a maximized window comes back maximized.
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    }
    window.show();
    window.raise();
    window.requestActivate();
}

void hideToTray(QWindow& window)
{
    window.hide();
}

} // namespace wendaro
