#pragma once

#include <memory>
#include <QQmlEngine>
#include <QQuickWindow>

namespace wendaro {

// The shell's main window with the QML engine that the application library draws into. It
// stays hidden until the library shows it. Both are made when first asked for: setting up
// the scene graph is the costliest step of a start.
class MainWindow {
public:
    MainWindow();
    ~MainWindow();

    QQmlEngine& engine();
    QQuickWindow& window();
    bool exists() const { return m_window != nullptr; }

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

} // namespace wendaro
