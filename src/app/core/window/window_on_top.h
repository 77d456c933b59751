#pragma once

class QWindow;

namespace wendaro {

// The main window is in front: visible, not minimised, and the frontmost ordinary window of
// the desktop is it or another window of this program (a dialog), whatever holds the
// keyboard focus. A window of another program in front, or a window list that cannot be
// read, makes it false. Where the desktop keeps no window list that a program can read (a
// Wayland session, no display), the window's focus stands in for it.
bool isAppWindowOnTop(const QWindow& window);

} // namespace wendaro
