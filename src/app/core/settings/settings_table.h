#pragma once

#include "core/persistence/preference_keys.h"
#include "core/records/port_range.h"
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
inline constexpr auto anySettingValue = [](const auto&) { return true; };

// The accent colour written on the first start.
inline constexpr ArgbColor kDefaultPrimaryColor { 0xFF4E62C4 };

// Every user setting, once, in the order of SettingsState. Each row is
//   X(Name, member, Type, fallback, key, check, setter)
// and makes the SettingsState member (initialized with the fallback), its record field, the
// typed read and write of PersistenceService (readName, writeName) and, when setter is
// `plain`, SettingsNotifier::setName; `own` marks a setter written by hand. The stored kind
// follows from the type (see setting_codec.h). A read gives the fallback when the key is
// absent, holds another kind, does not decode or fails the check; a setter stores the
// fallback in place of a value that fails the check. For an optional the check applies to
// the value it holds, and not set removes the key.
//   hideDeviceTypes: bit n hides the DeviceType with index n (its setter takes the types).
//   locale: its setter switches the interface language first.
#define WENDARO_SETTINGS(X)                                                                                  \
    X(DeviceName, deviceName, QString, kDefaultDeviceName, kAliasKey, anySettingValue, plain)                \
    X(Port, port, int, kDefaultPort, kPortKey, isPortInRange, plain)                                         \
    X(MulticastScan, multicastScan, bool, true, kMulticastScanKey, anySettingValue, plain)                   \
    X(MdnsScan, mdnsScan, bool, true, kMdnsScanKey, anySettingValue, plain)                                  \
    X(MulticastGroup, multicastGroup, QString, kDefaultMulticastGroup, kMulticastGroupKey, anySettingValue,  \
        plain)                                                                                               \
    X(MulticastPort, multicastPort, std::optional<int>, std::nullopt, kMulticastPortKey, isPortInRange,      \
        plain)                                                                                               \
    X(FullNetScan, fullNetScan, bool, true, kFullNetScanKey, anySettingValue, plain)                         \
    X(ScanIpRange, scanIpRange, std::optional<QString>, std::nullopt, kScanIpRangeKey, anySettingValue,      \
        plain)                                                                                               \
    X(ThemeMode, themeMode, ThemePreference, ThemePreference::system, kThemeModeKey, anySettingValue, plain) \
    X(PrimaryColor, primaryColor, std::optional<ArgbColor>, std::nullopt, kPrimaryColorKey, anySettingValue, \
        plain)                                                                                               \
    X(Locale, locale, std::optional<AppLocale>, std::nullopt, kLocaleKey, anySettingValue, own)              \
    X(Autostart, autostart, bool, false, kAutostartKey, anySettingValue, plain)                              \
    X(CloseToTray, closeToTray, bool, true, kCloseToTrayKey, anySettingValue, plain)                         \
    X(HistoryDepth, historyDepth, qint64, kDefaultHistoryDepth, kHistoryDepthKey, anySettingValue, plain)    \
    X(SaveHistory, saveHistory, bool, true, kSaveHistoryKey, anySettingValue, plain)                         \
    X(BlockUnpaired, blockUnpaired, bool, false, kBlockUnpairedKey, anySettingValue, plain)                  \
    X(HideUnpaired, hideUnpaired, bool, false, kHideUnpairedKey, anySettingValue, plain)                     \
    X(HideDeviceTypes, hideDeviceTypes, qint64, 0, kHideDeviceTypesKey, anySettingValue, own)                \
    X(SharedRoots, sharedRoots, QList<SharedRoot>, QList<SharedRoot>(), kSharedRootsKey, anySettingValue,    \
        plain)                                                                                               \
    X(GridView, gridView, bool, false, kGridViewKey, anySettingValue, plain)                                 \
    X(OpenFilesWithSingleClick, openFilesWithSingleClick, bool, true, kOpenFilesWithSingleClickKey,          \
        anySettingValue, plain)                                                                              \
    X(ConfirmFileBrowserClose, confirmFileBrowserClose, bool, true, kConfirmFileBrowserCloseKey,             \
        anySettingValue, plain)                                                                              \
    X(DefaultAllowWrite, defaultAllowWrite, bool, true, kDefaultAllowWriteKey, anySettingValue, plain)       \
    X(UseTrashForDeletes, useTrashForDeletes, bool, true, kUseTrashForDeletesKey, anySettingValue, plain)    \
    X(ShowHiddenFiles, showHiddenFiles, bool, false, kShowHiddenFilesKey, anySettingValue, plain)

// The value itself when it passes the check, else the fallback; not set stays not set.
template <class T, class Check> T checkedSetting(const T& value, const T& fallback, Check check)
{
    if constexpr (IsOptional<T>::value) {
        return !value || check(*value) ? value : fallback;
    } else {
        return check(value) ? value : fallback;
    }
}

} // namespace wendaro
