/*
 * Passes logind's sleep signal on as the service's events and holds a delay lock, so that sleep
 * waits for the application's announcement. The lock is requested at start and after a wake by an
 * asynchronous call whose reply is a file descriptor. Holding the descriptor is holding the lock,
 * and the service's sleepAllowed signal drops it.
 */
#include "core/lifecycle/logind_sleep_watcher.h"

#include "core/logging/logger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("Lifecycle"));

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

LogindSleepWatcher::LogindSleepWatcher(DesktopSleepService& service, QDBusConnection bus)
    : QObject(&service)
    , m_service(service)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected()) {
        return;
    }
    m_connected = m_bus.connect(kLogindService, kLogindPath, kLogindManager,
        QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    // Without the subscription no sleep event would lead to the lock's release, so it is not taken
    // at all.
    if (m_connected) {
        connect(&m_service, &DesktopSleepService::sleepAllowed, this, &LogindSleepWatcher::releaseSleepDelay);
        takeSleepDelay();
    }
}

void LogindSleepWatcher::prepareForSleep(bool start)
{
    // The lock was given up for the sleep just ended, so the next one needs a new lock.
    if (!start) {
        takeSleepDelay();
    }
    Q_EMIT m_service.event(QString::fromLatin1(start ? kSleepEvent : kWokeUpEvent));
}

void LogindSleepWatcher::takeSleepDelay()
{
    // m_taking covers the time between call and reply, when the descriptor is still invalid; a
    // second request then would be redundant.
    if (m_taking || m_sleepDelay.isValid()) {
        return;
    }
    m_taking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kLogindService, kLogindPath, kLogindManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Wendaro")
         << QStringLiteral("Telling the other devices that this one goes away") << QStringLiteral("delay");
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        // Cleared before the error check, so that after a failure the next wake can try again.
        m_taking = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *pending;
        if (reply.isError()) {
            kLog.warning(
                QStringLiteral("Sleep may come before the exit announcement"), reply.error().message());
            return;
        }
        m_sleepDelay = reply.value();
    });
}

void LogindSleepWatcher::releaseSleepDelay()
{
    m_sleepDelay = QDBusUnixFileDescriptor();
}

} // namespace wendaro
