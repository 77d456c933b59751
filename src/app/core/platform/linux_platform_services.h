#pragma once

#include "core/platform/desktop_integration.h"
#include "core/platform/platform_channel.h"

#include <functional>
#include <memory>
#include <QHash>
#include <QString>

namespace wendaro {

// The shell's answers on "wendaro/macos" for Linux, with the contract's method names,
// argument keys, answers and error codes:
// - hidden: a name starting with "." or listed in its folder's ".hidden" file;
// - trash: the freedesktop trash of the user;
// - open: the default application; reveal: the file manager's ShowItems, else the folder;
// - security-scoped bookmarks: Base64 of the item's absolute path. Resolving answers that
//   path with access always started and never stale; the use counts are kept as on systems
//   where access must be opened and closed.
// The window-on-top test and launch at login answer through hooks that the start-up code
// sets once the window and the autostart entry exist (until then: false, not registered).
class LinuxPlatformServices : public PlatformChannelHandler {
public:
    explicit LinuxPlatformServices(std::shared_ptr<DesktopIntegration> desktop = systemDesktopIntegration());

    QCoro::Task<ChannelReply> handleMethodCall(QString method, QVariant arguments) override;

    void setWindowOnTopHook(std::function<bool()> isAppWindowOnTop);
    void setLaunchAtLoginHooks(std::function<bool()> isEnabled, std::function<void(bool)> enable);

    // How many resolves share the open access to the path (0: none open).
    qint64 securityScopedAccessCount(const QString& path) const;

private:
    ChannelReply answerAtOnce(const QString& method, const QVariantMap& arguments);
    ChannelReply isAppWindowOnTop(const QVariantMap& arguments);
    ChannelReply launchAtLoginIsEnabled(const QVariantMap& arguments);
    ChannelReply openFile(const QVariantMap& arguments);
    QCoro::Task<ChannelReply> revealFile(QVariantMap arguments);
    QCoro::Task<ChannelReply> resolveSecurityScopedBookmark(QVariantMap arguments);
    ChannelReply stopSecurityScopedBookmarkAccess(const QVariantMap& arguments);
    ChannelReply launchAtLoginEnable(const QVariantMap& arguments);

    std::shared_ptr<DesktopIntegration> m_desktop;
    std::function<bool()> m_isAppWindowOnTop;
    std::function<bool()> m_launchAtLoginIsEnabled;
    std::function<void(bool)> m_launchAtLoginEnable;
    // Resolved path -> number of resolves sharing its access.
    QHash<QString, qint64> m_securityScopedUrls;
};

} // namespace wendaro
