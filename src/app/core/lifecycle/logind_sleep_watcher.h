#pragma once

#include "core/lifecycle/sleep_events.h"

#include <QDBusConnection>
#include <QObject>

namespace wendaro {

// Reports logind's PrepareForSleep on the system bus as "sleep" (going down) and "woke_up"
// (back) on the service. Without a system bus or logind nothing is reported.
class LogindSleepWatcher : public QObject {
    Q_OBJECT
public:
    explicit LogindSleepWatcher(
        DesktopSleepService& service, QDBusConnection bus = QDBusConnection::systemBus());

    bool isConnected() const { return m_connected; }

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    DesktopSleepService& m_service;
    bool m_connected = false;
};

} // namespace wendaro
