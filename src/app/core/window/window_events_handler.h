#pragma once

#include "core/window/quit_sequence.h"
#include "core/window/window_dimensions.h"

#include <chrono>
#include <functional>
#include <memory>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace wendaro {

// Watches the main window: remembers its frame (saved 300 ms after the last move or
// resize) and turns its close button into a request that either hides the window to the
// tray or quits.
class WindowEventsHandler : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSaveDelay { 300 };
    static constexpr std::chrono::milliseconds kCloseSaveLimit { 250 };

    struct Options {
        std::function<bool()> closeToTray = [] { return false; };
        // Hiding without a tray icon would leave no way back to the window.
        std::function<bool()> trayAvailable = [] { return true; };
    };

    WindowEventsHandler(QWindow& window, std::shared_ptr<WindowDimensionsService> service, QuitSequence& quit,
        Options options);

    // From the first frame on the close button only sends a close request.
    void setPreventClose(bool prevent) { m_preventClose = prevent; }
    bool preventsClose() const { return m_preventClose; }

    QCoro::Task<void> handleWindowClose();
    QCoro::Task<void> persistWindowDimensions();
    bool isSavePending() const { return m_saveTimer.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleDimensionsSave();
    QCoro::Task<void> saveWhenDue();

    QPointer<QWindow> m_window;
    std::shared_ptr<WindowDimensionsService> m_service;
    QuitSequence& m_quit;
    Options m_options;
    QTimer m_saveTimer;
    std::optional<QPointF> m_lastPosition;
    std::optional<QSizeF> m_lastSize;
    bool m_closing = false;
    bool m_preventClose = false;
};

} // namespace wendaro
