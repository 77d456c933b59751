#pragma once

class QWindow;

namespace wendaro {

// Brings the window back from the tray, the task bar or behind other windows.
void showAppWindow(QWindow& window);
// Hides the window, which also takes it out of the task bar.
void hideToTray(QWindow& window);

} // namespace wendaro
