#pragma once

#include "core/enums/device_type.h"
#include "core/persistence/persistence_service.h"
#include "core/providers/notifier.h"
#include "core/providers/provider_container.h"
#include "core/settings/settings_state.h"

#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <type_traits>

namespace wendaro {

// Every field read through the typed reads of the preferences, in field order.
SettingsState loadSettingsState(const PersistenceService& persistence);

// Applies and stores a language choice (switching the interface language, then storing or
// removing "locale"); the translations provide it.
using LocaleChoiceApplier = std::function<QCoro::Task<void>(std::optional<AppLocale>)>;

// Owns the SettingsState for the life of the process. Each setter first waits for its store
// write and then replaces the state with a copy of the state current at that moment in which
// only its field differs; a failed write reaches the caller and leaves the state as it was.
// The setters do nothing else: restarting the server or re-announcing is up to the caller.
class SettingsNotifier : public Notifier<SettingsState> {
public:
    explicit SettingsNotifier(ProviderContainer& container);
    explicit SettingsNotifier(std::shared_ptr<PersistenceService> persistence);

    QCoro::Task<void> setDeviceName(const QString& name);
    QCoro::Task<void> setPort(int port); // outside 1..65535 becomes 41288
    QCoro::Task<void> setMulticastScan(bool value);
    QCoro::Task<void> setMdnsScan(bool value);
    QCoro::Task<void> setMulticastGroup(const QString& group);
    QCoro::Task<void> setMulticastPort(std::optional<int> port); // outside 1..65535 becomes not set
    QCoro::Task<void> setFullNetScan(bool value);
    QCoro::Task<void> setScanIpRange(const std::optional<QString>& range);
    QCoro::Task<void> setThemeMode(ThemePreference mode);
    QCoro::Task<void> setPrimaryColor(std::optional<ArgbColor> color);
    // Waits for `applyChoice` (the language switch and its store write), then replaces locale.
    QCoro::Task<void> setLocale(std::optional<AppLocale> locale, LocaleChoiceApplier applyChoice);
    QCoro::Task<void> setAutostart(bool value);
    QCoro::Task<void> setCloseToTray(bool value);
    QCoro::Task<void> setHistoryDepth(qint64 depth);
    QCoro::Task<void> setSaveHistory(bool value);
    QCoro::Task<void> setBlockUnpaired(bool value);
    QCoro::Task<void> setHideUnpaired(bool value);
    QCoro::Task<void> setHideDeviceTypes(const QList<DeviceType>& types); // stored as the bit mask
    QCoro::Task<void> setGridView(bool value);
    QCoro::Task<void> setOpenFilesWithSingleClick(bool value);
    QCoro::Task<void> setConfirmFileBrowserClose(bool value);
    QCoro::Task<void> setDefaultAllowWrite(bool value);
    QCoro::Task<void> setUseTrashForDeletes(bool value);
    QCoro::Task<void> setShowHiddenFiles(bool value);

    // The shared roots are only ever stored and replaced as a whole list.
    QCoro::Task<void> setSharedRoots(const QList<SharedRoot>& roots);
    // Stores and replaces the list only when a root had the id.
    QCoro::Task<void> removeSharedRoot(const QString& rootId);
    // Puts the root in place of the one with its id (keeping its position); nothing when none has it.
    QCoro::Task<void> replaceSharedRoot(const SharedRoot& root);

private:
    template <class T>
    QCoro::Task<void> replaceAfter(QCoro::Task<void> storeWrite, T SettingsState::*field, T value);

    std::shared_ptr<PersistenceService> m_persistence;
};

inline const Provider<SettingsNotifier> settingsProvider { "settingsProvider",
    [](ProviderContainer& container) { return std::make_shared<SettingsNotifier>(container); } };

} // namespace wendaro
