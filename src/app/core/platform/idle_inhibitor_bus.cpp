/*
 * Carries the idle inhibitor's calls over D-Bus connections that are made on first use and then
 * kept. Even isConnected() makes the connection it asks about, so asking about the system bus is
 * what first opens it.
 */
#include "core/platform/idle_inhibitor_bus.h"

#include <optional>
#include <QDBusPendingCallWatcher>
#include <QPointer>

namespace wendaro {
namespace {

class DBusIdleInhibitorBus : public IdleInhibitorBus {
public:
    DBusIdleInhibitorBus(std::function<QDBusConnection()> session, std::function<QDBusConnection()> system)
        : m_sessionFactory(std::move(session))
        , m_systemFactory(std::move(system))
    {
    }

    bool isConnected(Bus bus) override { return connection(bus).isConnected(); }

    void call(Bus bus, const QDBusMessage& message, QObject* context,
        std::function<void(const QDBusMessage&)> answered) override
    {
        // The context is the watcher's parent as well as the receiver, so destroying it deletes
        // the watcher and drops the answer.
        auto* watcher = new QDBusPendingCallWatcher(connection(bus).asyncCall(message), context);
        QObject::connect(
            watcher, &QDBusPendingCallWatcher::finished, context, [watcher, answered = std::move(answered)] {
                // Deletion is deferred to the event loop, so the watcher can still be read for the
                // reply on the next line.
                watcher->deleteLater();
                answered(watcher->reply());
            });
    }

    void send(Bus bus, const QDBusMessage& message) override { connection(bus).asyncCall(message); }

private:
    QDBusConnection connection(Bus bus)
    {
        std::optional<QDBusConnection>& made = bus == Bus::session ? m_session : m_system;
        if (!made) {
            // The factory runs once per bus; a connection that failed is kept too and not made
            // again.
            made = (bus == Bus::session ? m_sessionFactory : m_systemFactory)();
        }
        return *made;
    }

    std::function<QDBusConnection()> m_sessionFactory;
    std::function<QDBusConnection()> m_systemFactory;
    std::optional<QDBusConnection> m_session;
    std::optional<QDBusConnection> m_system;
};

} // namespace

std::shared_ptr<IdleInhibitorBus> dbusIdleInhibitorBus(
    std::function<QDBusConnection()> session, std::function<QDBusConnection()> system)
{
    return std::make_shared<DBusIdleInhibitorBus>(std::move(session), std::move(system));
}

} // namespace wendaro
