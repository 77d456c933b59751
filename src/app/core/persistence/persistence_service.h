#pragma once

#include "core/persistence/preferences_store.h"
#include "core/providers/provider_container.h"
#include "core/settings/app_locale.h"
#include "core/settings/argb_color.h"
#include "core/settings/shared_root.h"
#include "core/settings/theme_preference.h"

#include <optional>
#include <QCoro/QCoroTask>

namespace wendaro {

// The typed reads and writes of the settings over the one preferences store of the
// process. A read gives the default when the key is absent, and also when it holds another
// kind of value (logged as a warning): a stray value must not stop the application from
// starting. Writes update the store's memory at once and complete when the file holds the
// change; a failure reaches the caller through the task.
//
// Other owners (device identity, paired devices, history, window frame, language choice)
// build their own operations on store().
class PersistenceService {
public:
    explicit PersistenceService(PreferencesStore store);

    PreferencesStore& store() { return m_store; }
    const PreferencesStore& store() const { return m_store; }

    QString readDeviceName() const;
    int readPort() const; // 41288 when absent or outside 1..65535
    bool readMulticastScan() const;
    bool readMdnsScan() const;
    QString readMulticastGroup() const;
    std::optional<int> readMulticastPort() const; // not set when absent or outside 1..65535
    bool readFullNetScan() const;
    std::optional<QString> readScanIpRange() const;
    ThemePreference readThemeMode() const; // system when absent or unknown (case-sensitive)
    std::optional<ArgbColor> readPrimaryColor() const;
    std::optional<AppLocale> readLocale() const; // not set when no language has the tag
    bool readAutostart() const;
    bool readCloseToTray() const;
    qint64 readHistoryDepth() const;
    bool readSaveHistory() const;
    bool readBlockUnpaired() const;
    bool readHideUnpaired() const;
    qint64 readHideDeviceTypes() const;
    bool readGridView() const;
    bool readOpenFilesWithSingleClick() const;
    bool readConfirmFileBrowserClose() const;
    bool readDefaultAllowWrite() const;
    bool readUseTrashForDeletes() const;
    bool readShowHiddenFiles() const;
    bool readWelcomeCompleted() const;
    // The roots stored under "shared_roots_v1" in their order; an element that does not
    // decode is left out (and disappears at the next write).
    QList<SharedRoot> readSharedRoots() const;

    QCoro::Task<void> writeDeviceName(const QString& name);
    QCoro::Task<void> writePort(int port); // stored unchanged: the caller has checked it
    QCoro::Task<void> writeMulticastScan(bool value);
    QCoro::Task<void> writeMdnsScan(bool value);
    QCoro::Task<void> writeMulticastGroup(const QString& group);
    // Not set removes the key, so that the next read gives the default again.
    QCoro::Task<void> writeMulticastPort(std::optional<int> port);
    QCoro::Task<void> writeFullNetScan(bool value);
    QCoro::Task<void> writeScanIpRange(const std::optional<QString>& range);
    QCoro::Task<void> writeThemeMode(ThemePreference mode);
    QCoro::Task<void> writePrimaryColor(std::optional<ArgbColor> color);
    QCoro::Task<void> writeAutostart(bool value);
    QCoro::Task<void> writeCloseToTray(bool value);
    QCoro::Task<void> writeHistoryDepth(qint64 depth);
    QCoro::Task<void> writeSaveHistory(bool value);
    QCoro::Task<void> writeBlockUnpaired(bool value);
    QCoro::Task<void> writeHideUnpaired(bool value);
    QCoro::Task<void> writeHideDeviceTypes(qint64 mask);
    QCoro::Task<void> writeGridView(bool value);
    QCoro::Task<void> writeOpenFilesWithSingleClick(bool value);
    QCoro::Task<void> writeConfirmFileBrowserClose(bool value);
    QCoro::Task<void> writeDefaultAllowWrite(bool value);
    QCoro::Task<void> writeUseTrashForDeletes(bool value);
    QCoro::Task<void> writeShowHiddenFiles(bool value);
    QCoro::Task<void> setWelcomeCompleted();
    QCoro::Task<void> writeSharedRoots(const QList<SharedRoot>& roots);

    // Removes every key of the store.
    QCoro::Task<void> resetAllData();

private:
    template <class T> std::optional<T> readSetting(const char* key) const;
    bool readFlag(const char* key, bool fallback) const;

    PreferencesStore m_store;
};

// Start-up overrides it with the opened service.
inline const Provider<PersistenceService> persistenceProvider
    = Provider<PersistenceService>::unset("persistenceProvider");

} // namespace wendaro
