/*
 * Opens URLs through Qt's desktop services and asks the session's file manager over D-Bus to show
 * an item. The second is a coroutine: it suspends until the reply comes, so the event loop keeps
 * running meanwhile.
 */
#include "core/platform/desktop_integration.h"

#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>

namespace wendaro {
namespace {

// The file manager may have to be started by the bus first; past this the caller falls
// back to opening the folder.
constexpr int kShowItemsTimeoutMs = 3000;

class SystemDesktopIntegration : public DesktopIntegration {
public:
    explicit SystemDesktopIntegration(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

    QCoro::Task<bool> showItemInFileManager(QUrl url) override
    {
        if (!m_bus.isConnected()) {
            co_return false;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("ShowItems"));
        call << QStringList { url.toString(QUrl::FullyEncoded) } << QString();
        // The watcher lives in the coroutine's frame and so outlasts the suspension below. When
        // the time limit passes, the call finishes with an error, which gives false just as a
        // missing file manager does.
        QDBusPendingCallWatcher watcher(m_bus.asyncCall(call, kShowItemsTimeoutMs));
        // A call that has already finished needs no wait.
        if (!watcher.isFinished()) {
            co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        }
        co_return !watcher.isError();
    }

private:
    QDBusConnection m_bus;
};

} // namespace

std::shared_ptr<DesktopIntegration> systemDesktopIntegration(QDBusConnection bus)
{
    return std::make_shared<SystemDesktopIntegration>(std::move(bus));
}

} // namespace wendaro
