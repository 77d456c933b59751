/*
 * Keeps the desktop from going idle by asking the session's screen saver first, and the login
 * manager when the session bus is not connected or the screen saver gives no usable answer. Both
 * requests are asynchronous, so inhibit() and release() record the current wish at once and the
 * reply handlers check it when an answer arrives. At most one hold exists at a time: a cookie that
 * has to be handed back by a call, or a file descriptor.
 */
#include "core/platform/desktop_idle_inhibitor.h"

#include "core/logging/logger.h"

#include <optional>
#include <QDBusArgument>
#include <QDBusUnixFileDescriptor>

namespace wendaro {
namespace {

const Logger kLog("KeepAwake");

using Bus = IdleInhibitorBus::Bus;

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kLoginService = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kWho = QStringLiteral("Wendaro");
const QString kWhy = QStringLiteral("Transferring files");

class DesktopIdleInhibitor : public IdleInhibitor {
public:
    explicit DesktopIdleInhibitor(std::shared_ptr<IdleInhibitorBus> bus)
        : m_bus(std::move(bus))
    {
    }
    ~DesktopIdleInhibitor() override { release(); }

    void inhibit() override
    {
        m_wanted = true;
        // A request still on its way counts like a hold. Asking again would bring a second cookie
        // that overwrites the first, which could then no longer be handed back. After inhibit(),
        // release(), inhibit() in quick succession, the one pending answer is kept.
        if (m_cookie || m_lock || m_pending) {
            return;
        }
        askScreenSaver();
    }

    void release() override
    {
        m_wanted = false;
        // While the answer is still pending there is no cookie to return; the reply handler calls
        // release() again once it has stored one.
        if (m_cookie) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                kScreenSaverService, kScreenSaverPath, kScreenSaverService, QStringLiteral("UnInhibit"));
            call << *m_cookie;
            m_bus->send(Bus::session, call);
            m_cookie.reset();
        }
        // The login manager lets go when the last copy of the descriptor is closed.
        m_lock.reset();
    }

private:
    void askScreenSaver()
    {
        if (!m_bus->isConnected(Bus::session)) {
            askLoginManager();
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            kScreenSaverService, kScreenSaverPath, kScreenSaverService, QStringLiteral("Inhibit"));
        call << kWho << kWhy;
        m_pending = true;
        m_bus->call(Bus::session, call, &m_context, [this](const QDBusMessage& reply) {
            m_pending = false;
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                kLog.fine(QStringLiteral("No screen saver to keep awake: ") + reply.errorMessage());
                askLoginManager();
                return;
            }
            m_cookie = reply.arguments().constFirst().toUInt();
            // Released while the answer was on its way.
            if (!m_wanted) {
                release();
            }
        });
    }

    void askLoginManager()
    {
        // The wish is checked again because release() may have run while the screen saver's error
        // reply was on its way.
        if (!m_wanted || !m_bus->isConnected(Bus::system)) {
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            kLoginService, kLoginPath, kLoginManager, QStringLiteral("Inhibit"));
        // A "block" lock holds for as long as it is kept, where a "delay" lock would only postpone
        // sleep briefly.
        call << QStringLiteral("idle:sleep") << kWho << kWhy << QStringLiteral("block");
        m_pending = true;
        m_bus->call(Bus::system, call, &m_context, [this](const QDBusMessage& reply) {
            m_pending = false;
            // An error reply or one without arguments becomes an invalid descriptor, so the one
            // isValid() check below covers these cases too.
            const QDBusUnixFileDescriptor lock
                = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                ? qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst())
                : QDBusUnixFileDescriptor();
            if (!lock.isValid()) {
                kLog.fine(QStringLiteral("Nothing keeps the computer awake: ") + reply.errorMessage());
                return;
            }
            if (m_wanted) {
                m_lock = lock;
            }
        });
    }

    std::shared_ptr<IdleInhibitorBus> m_bus;
    std::optional<uint> m_cookie;
    std::optional<QDBusUnixFileDescriptor> m_lock;
    bool m_pending = false;
    bool m_wanted = false;
    // Last: the answers still on their way are dropped before the state they would change.
    QObject m_context;
};

} // namespace

std::unique_ptr<IdleInhibitor> desktopIdleInhibitor(std::shared_ptr<IdleInhibitorBus> bus)
{
    return std::make_unique<DesktopIdleInhibitor>(std::move(bus));
}

std::unique_ptr<IdleInhibitor> desktopIdleInhibitor()
{
    return desktopIdleInhibitor(dbusIdleInhibitorBus(
        [] { return QDBusConnection::sessionBus(); }, [] { return QDBusConnection::systemBus(); }));
}

std::unique_ptr<IdleInhibitor> screenSaverIdleInhibitor(QDBusConnection bus)
{
    // A connection made from a name that was never connected reports itself as not connected, so
    // askLoginManager() returns before it sends anything.
    return desktopIdleInhibitor(dbusIdleInhibitorBus(
        [bus] { return bus; }, [] { return QDBusConnection(QStringLiteral("wendaro-no-system-bus")); }));
}

} // namespace wendaro
