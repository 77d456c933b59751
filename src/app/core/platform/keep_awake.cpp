#include "core/platform/keep_awake.h"

#include "core/logging/logger.h"

#include <exception>
#include <optional>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>

namespace wendaro {
namespace {

const Logger kLog("KeepAwake");

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

class ScreenSaverIdleInhibitor : public IdleInhibitor {
public:
    explicit ScreenSaverIdleInhibitor(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }
    ~ScreenSaverIdleInhibitor() override { release(); }

    void inhibit() override
    {
        if (!m_bus.isConnected()) {
            return;
        }
        m_wanted = true;
        if (m_cookie || m_pending) {
            return;
        }
        QDBusMessage call
            = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
        call << QStringLiteral("Wendaro") << QStringLiteral("Transferring files");
        m_pending = true;
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), &m_context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context, [this, watcher] {
            watcher->deleteLater();
            m_pending = false;
            const QDBusPendingReply<uint> reply = *watcher;
            if (reply.isError()) {
                kLog.fine(QStringLiteral("No screen saver to keep awake: ") + reply.error().message());
                return;
            }
            m_cookie = reply.value();
            // Released while the answer was on its way.
            if (!m_wanted) {
                release();
            }
        });
    }

    void release() override
    {
        m_wanted = false;
        if (!m_cookie) {
            return;
        }
        QDBusMessage call
            = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
        call << *m_cookie;
        m_bus.asyncCall(call);
        m_cookie.reset();
    }

private:
    QDBusConnection m_bus;
    QObject m_context;
    std::optional<uint> m_cookie;
    bool m_pending = false;
    bool m_wanted = false;
};

} // namespace

std::unique_ptr<IdleInhibitor> screenSaverIdleInhibitor(QDBusConnection bus)
{
    return std::make_unique<ScreenSaverIdleInhibitor>(std::move(bus));
}

KeepAwake::KeepAwake(std::unique_ptr<IdleInhibitor> inhibitor)
    : m_inhibitor(std::move(inhibitor))
{
}

KeepAwake::~KeepAwake() = default;

void KeepAwake::setHeld(const void* holder, bool held)
{
    const bool wasHeld = isHeld();
    if (held) {
        m_holders.insert(holder);
    } else {
        m_holders.remove(holder);
    }
    if (wasHeld == isHeld() || !m_inhibitor) {
        return;
    }
    try {
        if (isHeld()) {
            m_inhibitor->inhibit();
        } else {
            m_inhibitor->release();
        }
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Keep-awake failed"), QString::fromUtf8(error.what()));
    }
}

} // namespace wendaro
