#include "core/lifecycle/logind_sleep_watcher.h"

namespace wendaro {

LogindSleepWatcher::LogindSleepWatcher(DesktopSleepService& service, QDBusConnection bus)
    : QObject(&service)
    , m_service(service)
{
    if (bus.isConnected()) {
        m_connected = bus.connect(QStringLiteral("org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
            QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    }
}

void LogindSleepWatcher::prepareForSleep(bool start)
{
    Q_EMIT m_service.event(QString::fromLatin1(start ? kSleepEvent : kWokeUpEvent));
}

} // namespace wendaro
