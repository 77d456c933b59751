/*
 * Turns the application's quit event and the session manager's commit-data request into two
 * separate signals.
 */
#include "core/lifecycle/session_end_watcher.h"

#include <QEvent>
#include <QGuiApplication>

namespace wendaro {

SessionEndWatcher::SessionEndWatcher(QObject* parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
    // A plain QCoreApplication has no session signals, so only the quit event is watched there.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(
            application, &QGuiApplication::commitDataRequest, this, [this] { Q_EMIT checkpointRequested(); });
    }
}

SessionEndWatcher::~SessionEndWatcher()
{
    // The application object may already be gone when this is destroyed.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool SessionEndWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application sees the events of its other objects too, hence the check of the
    // receiver. Returning true keeps the event from quitting the application.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        Q_EMIT sessionEnding();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace wendaro
