#pragma once

#include "core/records/record.h"
#include "core/settings/app_locale.h"
#include "core/settings/argb_color.h"
#include "core/settings/shared_root.h"
#include "core/settings/theme_preference.h"

#include <optional>
#include <QList>
#include <QString>

namespace wendaro {

inline constexpr int kDefaultPort = 41288;
inline const QString kDefaultDeviceName = QStringLiteral("My Device");
inline const QString kDefaultMulticastGroup = QStringLiteral("224.0.0.192");
inline constexpr qint64 kDefaultHistoryDepth = 200;
// TCP and UDP ports outside this range are never used.
constexpr bool isPortInRange(qint64 port)
{
    return port >= 1 && port <= 65535;
}

// The accent colour written on the first start.
inline constexpr ArgbColor kDefaultPrimaryColor { 0xFF4E62C4 };

// Every user setting. The member initializers are the values when nothing is stored.
struct SettingsState {
    WENDARO_RECORD(SettingsState)
    QString deviceName = kDefaultDeviceName;
    int port = kDefaultPort; // 1..65535
    bool multicastScan = true;
    bool mdnsScan = true;
    QString multicastGroup = kDefaultMulticastGroup;
    std::optional<int> multicastPort; // 1..65535; not set: the server's port
    bool fullNetScan = true;
    std::optional<QString> scanIpRange;
    ThemePreference themeMode = ThemePreference::system;
    std::optional<ArgbColor> primaryColor; // not set: the system's accent colour
    std::optional<AppLocale> locale; // not set: the system's language
    bool autostart = false;
    bool closeToTray = true;
    qint64 historyDepth = kDefaultHistoryDepth;
    bool saveHistory = true;
    bool blockUnpaired = false;
    bool hideUnpaired = false;
    qint64 hideDeviceTypes = 0; // bit n: the DeviceType with index n is hidden
    QList<SharedRoot> sharedRoots;
    bool gridView = false;
    bool openFilesWithSingleClick = true;
    bool confirmFileBrowserClose = true;
    bool defaultAllowWrite = true;
    bool useTrashForDeletes = true;
    bool showHiddenFiles = false;

    static auto fields()
    {
        using S = SettingsState;
        return std::tuple { field("deviceName", &S::deviceName), field("port", &S::port),
            field("multicastScan", &S::multicastScan), field("mdnsScan", &S::mdnsScan),
            field("multicastGroup", &S::multicastGroup), field("multicastPort", &S::multicastPort),
            field("fullNetScan", &S::fullNetScan), field("scanIpRange", &S::scanIpRange),
            field("themeMode", &S::themeMode), field("primaryColor", &S::primaryColor),
            field("locale", &S::locale), field("autostart", &S::autostart),
            field("closeToTray", &S::closeToTray), field("historyDepth", &S::historyDepth),
            field("saveHistory", &S::saveHistory), field("blockUnpaired", &S::blockUnpaired),
            field("hideUnpaired", &S::hideUnpaired), field("hideDeviceTypes", &S::hideDeviceTypes),
            field("sharedRoots", &S::sharedRoots), field("gridView", &S::gridView),
            field("openFilesWithSingleClick", &S::openFilesWithSingleClick),
            field("confirmFileBrowserClose", &S::confirmFileBrowserClose),
            field("defaultAllowWrite", &S::defaultAllowWrite),
            field("useTrashForDeletes", &S::useTrashForDeletes),
            field("showHiddenFiles", &S::showHiddenFiles) };
    }
};

} // namespace wendaro
