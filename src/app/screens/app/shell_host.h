#pragma once

#include <functional>

class QQmlEngine;
class QQuickWindow;

namespace wendaro {

// What the native shell hands to the application library: its QML engine and its main
// window, which stays hidden until the library shows it. Both are made on first use, so
// that a second start that only hands over to the running instance never pays for them.
struct ShellHost {
    std::function<QQmlEngine*()> engine;
    std::function<QQuickWindow*()> window;
};

} // namespace wendaro
