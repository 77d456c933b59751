#pragma once

#include <memory>
#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QUrl>

namespace wendaro {

// What the platform services need of the desktop session: opening a URL with its default
// application, and the file manager showing an item selected.
class DesktopIntegration {
public:
    virtual ~DesktopIntegration() = default;
    virtual bool openUrl(const QUrl& url) = 0;
    // Answers whether a file manager took the request.
    virtual QCoro::Task<bool> showItemInFileManager(QUrl url) = 0;
};

// The session's own: QDesktopServices for opening, the freedesktop FileManager1
// "ShowItems" call on the given bus for showing.
std::shared_ptr<DesktopIntegration> systemDesktopIntegration(
    QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace wendaro
