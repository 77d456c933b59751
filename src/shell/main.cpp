#include "app_entry.h"
#include "core/startup/auto_start.h"
#include "core/window/window_on_top.h"
#include "main_window.h"
#include "platform_channel_handler_linux.h"

#include <QGuiApplication>
#include <QQuickStyle>

// The platform services the application relies on, in the order a desktop host sets them
// up, and what serves each here: system settings pages, URLs and opening files
// (QDesktopServices); DNS-SD (the Avahi compatibility library, used by discovery);
// connectivity and network information (the kernel's link and address notifications, or
// QNetworkInformation where they cannot be followed; QNetworkInterface); device and package
// information (QSysInfo, the application object's name and version); the accent
// colour (the desktop portal, read at start-up); file picking and choosing (Qt's dialogs);
// sleep, wake and quit (logind's PrepareForSleep, SIGTERM and the session manager, watched
// by the application); drag and drop and the clipboard (QDrag, QClipboard); displays
// (QScreen); the preferences store (the application's own file); the tray (the platform
// theme's tray icon and menu: a StatusNotifierItem on the session bus); video (Qt
// Multimedia); window management (the QQuickWindow below). No widgets: the application
// object is a QGuiApplication.
// Only the channel handler needs installing; the rest is there once the application
// object exists.
int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Wendaro"));
    application.setOrganizationName(QStringLiteral("Wendaro"));
    application.setApplicationVersion(QStringLiteral(WENDARO_VERSION));
    application.setDesktopFileName(QStringLiteral("wendaro"));
    // Closing the window never ends the program by itself: the application decides.
    application.setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    wendaro::MainWindow mainWindow;
    const auto services = wendaro::installPlatformChannelHandler();
    services->setWindowOnTopHook(
        [&mainWindow] { return mainWindow.exists() && wendaro::isAppWindowOnTop(mainWindow.window()); });
    services->setLaunchAtLoginHooks(wendaro::isAutostartEntryPresent, wendaro::setLaunchAtLogin);
    const wendaro::ShellHost host { [&mainWindow] { return &mainWindow.engine(); },
        [&mainWindow] { return &mainWindow.window(); } };
    return wendaro::runApplication(argc, argv, host);
}
