#pragma once

class QWindow;

namespace wendaro {

// The main window is in front: visible, not minimised, and it (or a dialog of it) holds the
// focus of the desktop.
bool isAppWindowOnTop(const QWindow& window);

} // namespace wendaro
