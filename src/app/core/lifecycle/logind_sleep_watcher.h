#pragma once

#include "core/lifecycle/sleep_events.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace wendaro {

// Reports logind's PrepareForSleep on the system bus as "sleep" (going down) and "woke_up"
// (back) on the service. Without a system bus or logind nothing is reported.
//
// While awake it holds a logind delay lock on sleep, so that the machine waits (up to
// logind's limit) for the exit announcement that "sleep" sends; the lock is let go when the
// service reports the sleep allowed, and taken again after the wake.
class LogindSleepWatcher : public QObject {
    Q_OBJECT
public:
    explicit LogindSleepWatcher(
        DesktopSleepService& service, QDBusConnection bus = QDBusConnection::systemBus());

    bool isConnected() const { return m_connected; }
    bool holdsSleepDelay() const { return m_sleepDelay.isValid(); }

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    void takeSleepDelay();
    void releaseSleepDelay();

    DesktopSleepService& m_service;
    QDBusConnection m_bus;
    bool m_connected = false;
    bool m_taking = false;
    // Closing the last copy of logind's descriptor ends the lock.
    QDBusUnixFileDescriptor m_sleepDelay;
};

} // namespace wendaro
