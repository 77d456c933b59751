/*
 * Fills the page's set of callbacks with the application's real sources: clipboard, system
 * information, screens, window and reset. The local functions gather raw values and leave their
 * wording to the diagnostics formatters. The callbacks run later, when the page calls them, so
 * each call reads the values of that moment; the program path alone is read here.
 */
#include "screens/netlog/network_log_page_services.h"

#include "core/async/file_work.h"
#include "core/theme/platform_brightness.h"
#include "screens/netlog/app_data_reset.h"
#include "screens/netlog/diagnostics_text.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace wendaro {

namespace {

QCoro::Task<QString> readSystemInfo()
{
    // QSysInfo reads the system's release files.
    auto reading = runFileWork([] { return systemInfoText(); });
    co_return co_await reading;
}

// Nothing is awaited here; it is a coroutine only to fit the callback's type.
QCoro::Task<QStringList> listDisplays()
{
    QStringList texts;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (qsizetype index = 0; index < screens.size(); ++index) {
        const QScreen* screen = screens[index];
        // The id is the position in Qt's screen list, starting at 0, not an identifier from the
        // platform.
        texts.append(displayText(DisplayInfo { int(index), screen->name(), screen->size(),
            screen->availableGeometry(), screen->devicePixelRatio() }));
    }
    co_return texts;
}

QString windowMediaInfo()
{
    // No window has the focus while another application is active, so the first top-level window
    // stands in. Without one the defaults remain, and the text reads "size: -1x-1,
    // devicePixelRatio: 1".
    const QWindow* window = QGuiApplication::focusWindow();
    if (!window && !QGuiApplication::topLevelWindows().isEmpty()) {
        window = QGuiApplication::topLevelWindows().constFirst();
    }
    MediaInfo media;
    media.brightness
        = platformBrightness() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    if (window) {
        media.size = window->size();
        media.devicePixelRatio = window->devicePixelRatio();
    }
    return mediaInfoText(media);
}

} // namespace

NetworkLogPageServices networkLogPageServices(
    ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar)
{
    NetworkLogPageServices services;
    services.container = &container;
    services.navigator = &navigator;
    services.snackBar = &snackBar;
    services.setClipboardText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(text);
        }
    };
    services.systemInfo = readSystemInfo;
    services.displays = listDisplays;
    services.mediaInfo = windowMediaInfo;
    services.operatingSystem = thisOperatingSystemText;
    services.programPath = QCoreApplication::applicationFilePath();
    // The container is captured by reference and must outlive this callback; the snack bar is held
    // weakly and may be gone by then.
    services.resetAllData
        = [&container, bar = services.snackBar] { return resetApplicationData(container, bar); };
    return services;
}

} // namespace wendaro
