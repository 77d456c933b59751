/*
 * Follows one window through an event filter. Moves and resizes are noted and start a timer that
 * saves the frame; a close event, once prevention is on, is held back and becomes a coroutine that
 * hides or minimizes the window, saves within a limit, then quits or stays. m_closing links the
 * two paths: while a close is under way it turns away further close requests and new timed saves.
 */
#include "core/window/window_events_handler.h"

#include "core/logging/logger.h"
#include "core/platform/answer_within.h"
#include "core/window/window_placement.h"

#include <QEvent>

namespace wendaro {

namespace {

const Logger kLog("WindowWatcher");

QCoro::Task<bool> ended(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

WindowEventsHandler::WindowEventsHandler(
    QWindow& window, std::shared_ptr<WindowDimensionsService> service, QuitSequence& quit, Options options)
    : m_window(&window)
    , m_service(std::move(service))
    , m_quit(quit)
    , m_options(std::move(options))
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { saveWhenDue(); });
    window.installEventFilter(this);
}

bool WindowEventsHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Close:
        if (!m_preventClose) {
            return false;
        }
        // Ignoring the event tells Qt that the close is refused, and returning true keeps it from
        // the window itself. The coroutine may still be running when the filter returns.
        event->ignore();
        handleWindowClose();
        return true;
    case QEvent::Move:
        m_lastPosition = QPointF(m_window->position());
        scheduleDimensionsSave();
        break;
    case QEvent::Resize:
        m_lastSize = QSizeF(m_window->size());
        scheduleDimensionsSave();
        break;
    default:
        break;
    }
    return false;
}

void WindowEventsHandler::scheduleDimensionsSave()
{
    if (m_closing) {
        return;
    }
    // Starting a running timer begins the delay anew, so a drag with many move events leads to one
    // save after it rests.
    m_saveTimer.start();
}

QCoro::Task<void> WindowEventsHandler::saveWhenDue()
{
    // The timer's slot drops this task, so an exception leaving it would reach nobody who could
    // log it.
    try {
        co_await persistWindowDimensions();
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Failed to persist window dimensions"), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> WindowEventsHandler::persistWindowDimensions()
{
    if (!m_window) {
        co_return;
    }
    // A part that no event has reported yet is read from the window, then remembered for later
    // saves.
    const QPointF position = m_lastPosition.value_or(QPointF(m_window->position()));
    const QSizeF size = m_lastSize.value_or(QSizeF(m_window->size()));
    m_lastPosition = position;
    m_lastSize = size;
    // A position on no display is not stored, so the frame saved before it is kept.
    if (!m_service || !isPositionOnDisplay(position, displayAreas())) {
        co_return;
    }
    co_await m_service->save(position, size);
}

QCoro::Task<void> WindowEventsHandler::handleWindowClose()
{
    if (m_closing || !m_window) {
        co_return;
    }
    m_closing = true;
    // The close saves the frame itself, so a timed save still pending would only repeat it.
    m_saveTimer.stop();
    // Both answers are taken once, before the waits, so the later branches match what was done to
    // the window here.
    const bool closeToTray = m_options.closeToTray();
    const bool trayAvailable = m_options.trayAvailable();
    bool hidden = false;
    // Only this combination leaves the window showing; it is minimized after the save. A quit
    // hides the window even without a tray.
    if (closeToTray && !trayAvailable) {
        kLog.warning(
            QStringLiteral("No system tray to close to: minimizing the window instead of hiding it"));
    } else {
        m_window->hide();
        hidden = true;
    }
    // The window may go, and this handler with it, while the save is awaited.
    const QPointer<WindowEventsHandler> alive(this);
    try {
        if (!(co_await answerWithin(ended(persistWindowDimensions()), kCloseSaveLimit))) {
            kLog.warning(QStringLiteral("Failed to persist window dimensions while closing"));
        }
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Failed to persist window dimensions while closing"),
            QString::fromUtf8(error.what()));
    }
    // Members may be gone after the wait, so this test comes before any of them is used.
    if (!alive) {
        co_return;
    }
    if (!closeToTray) {
        try {
            co_await m_quit.exitApplication(hidden);
        } catch (const std::exception& error) {
            if (alive) {
                // A failed quit leaves the application running, so the close button must work
                // again. After a successful one the flag stays set.
                m_closing = false;
            }
            kLog.warning(QStringLiteral("Failed to close window"), QString::fromUtf8(error.what()));
        }
        co_return;
    }
    if (!hidden && m_window) {
        m_window->showMinimized();
    }
    // The window can be brought back, so the next close request and later timed saves must be
    // accepted.
    m_closing = false;
}

} // namespace wendaro
