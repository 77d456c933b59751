#pragma once

#include <functional>
#include <memory>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

namespace wendaro {

// The two message buses as the idle inhibitor uses them; tests answer the calls themselves.
class IdleInhibitorBus {
public:
    enum class Bus { session, system };

    virtual ~IdleInhibitorBus() = default;
    virtual bool isConnected(Bus bus) = 0;
    // `answered` gets the reply, or an error reply, on the event loop; never once `context`
    // is gone.
    virtual void call(Bus bus, const QDBusMessage& message, QObject* context,
        std::function<void(const QDBusMessage& reply)> answered)
        = 0;
    // A call whose answer nobody waits for.
    virtual void send(Bus bus, const QDBusMessage& message) = 0;
};

// The real buses; each connection is made the first time it is needed, so that a computer
// where the session's bus answers never connects to the system's.
std::shared_ptr<IdleInhibitorBus> dbusIdleInhibitorBus(
    std::function<QDBusConnection()> session, std::function<QDBusConnection()> system);

} // namespace wendaro
