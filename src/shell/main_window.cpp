#include "main_window.h"

namespace wendaro {

MainWindow::MainWindow() = default;

QQmlEngine& MainWindow::engine()
{
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
    }
    return *m_engine;
}

QQuickWindow& MainWindow::window()
{
    if (!m_window) {
        m_window = std::make_unique<QQuickWindow>();
    }
    return *m_window;
}

MainWindow::~MainWindow()
{
    // The view's items belong to the engine's components: the window goes first.
    m_window.reset();
    m_engine.reset();
}

} // namespace wendaro
