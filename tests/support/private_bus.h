#pragma once

#include "support/test_env.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace wendaro::testing {

// A D-Bus of the test's own (a session bus daemon started for it), so that no bus of the
// machine is touched; the test plays the services it needs on it. Its socket lies in the
// test's own folder: a daemon that is killed leaves its socket behind, and the session
// configuration alone puts it in /tmp.
class PrivateBus {
public:
    PrivateBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            return;
        }
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                QStringLiteral("--address=unix:dir=") + testRoot() });
        if (m_daemon.waitForStarted(5000)
            && spinUntil([&] { return m_daemon.canReadLine(); }, std::chrono::seconds(5))) {
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        }
    }
    ~PrivateBus()
    {
        for (const QString& name : m_connections) {
            QDBusConnection::disconnectFromBus(name);
        }
        // Asked first, so that it removes its socket itself.
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    // Where it listens, as DBUS_SESSION_BUS_ADDRESS names a bus.
    QString address() const { return m_address; }
    // A connection of its own under the name, closed with the bus.
    QDBusConnection connect(const QString& name)
    {
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace wendaro::testing
