#include "core/settings/settings_notifier.h"

#include <algorithm>

namespace wendaro {

SettingsState loadSettingsState(const PersistenceService& persistence)
{
    SettingsState state;
    state.deviceName = persistence.readDeviceName();
    state.port = persistence.readPort();
    state.multicastScan = persistence.readMulticastScan();
    state.mdnsScan = persistence.readMdnsScan();
    state.multicastGroup = persistence.readMulticastGroup();
    state.multicastPort = persistence.readMulticastPort();
    state.fullNetScan = persistence.readFullNetScan();
    state.scanIpRange = persistence.readScanIpRange();
    state.themeMode = persistence.readThemeMode();
    state.primaryColor = persistence.readPrimaryColor();
    state.locale = persistence.readLocale();
    state.autostart = persistence.readAutostart();
    state.closeToTray = persistence.readCloseToTray();
    state.historyDepth = persistence.readHistoryDepth();
    state.saveHistory = persistence.readSaveHistory();
    state.blockUnpaired = persistence.readBlockUnpaired();
    state.hideUnpaired = persistence.readHideUnpaired();
    state.hideDeviceTypes = persistence.readHideDeviceTypes();
    state.sharedRoots = persistence.readSharedRoots();
    state.gridView = persistence.readGridView();
    state.openFilesWithSingleClick = persistence.readOpenFilesWithSingleClick();
    state.confirmFileBrowserClose = persistence.readConfirmFileBrowserClose();
    state.defaultAllowWrite = persistence.readDefaultAllowWrite();
    state.useTrashForDeletes = persistence.readUseTrashForDeletes();
    state.showHiddenFiles = persistence.readShowHiddenFiles();
    return state;
}

SettingsNotifier::SettingsNotifier(ProviderContainer& container)
    : SettingsNotifier(container.share(persistenceProvider))
{
}

SettingsNotifier::SettingsNotifier(std::shared_ptr<PersistenceService> persistence)
    : Notifier<SettingsState>(loadSettingsState(*persistence))
    , m_persistence(std::move(persistence))
{
}

template <class T>
QCoro::Task<void> SettingsNotifier::replaceAfter(
    QCoro::Task<void> storeWrite, T SettingsState::*field, T value)
{
    co_await std::move(storeWrite);
    // The state of this moment, so that setters of other fields that overlapped keep theirs.
    setState(state().with(field, std::move(value)));
}

QCoro::Task<void> SettingsNotifier::setDeviceName(const QString& name)
{
    return replaceAfter(m_persistence->writeDeviceName(name), &SettingsState::deviceName, name);
}

QCoro::Task<void> SettingsNotifier::setPort(int port)
{
    const int checked = isPortInRange(port) ? port : kDefaultPort;
    return replaceAfter(m_persistence->writePort(checked), &SettingsState::port, checked);
}

QCoro::Task<void> SettingsNotifier::setMulticastScan(bool value)
{
    return replaceAfter(m_persistence->writeMulticastScan(value), &SettingsState::multicastScan, value);
}

QCoro::Task<void> SettingsNotifier::setMdnsScan(bool value)
{
    return replaceAfter(m_persistence->writeMdnsScan(value), &SettingsState::mdnsScan, value);
}

QCoro::Task<void> SettingsNotifier::setMulticastGroup(const QString& group)
{
    return replaceAfter(m_persistence->writeMulticastGroup(group), &SettingsState::multicastGroup, group);
}

QCoro::Task<void> SettingsNotifier::setMulticastPort(std::optional<int> port)
{
    const std::optional<int> checked = port && isPortInRange(*port) ? port : std::nullopt;
    return replaceAfter(m_persistence->writeMulticastPort(checked), &SettingsState::multicastPort, checked);
}

QCoro::Task<void> SettingsNotifier::setFullNetScan(bool value)
{
    return replaceAfter(m_persistence->writeFullNetScan(value), &SettingsState::fullNetScan, value);
}

QCoro::Task<void> SettingsNotifier::setScanIpRange(const std::optional<QString>& range)
{
    return replaceAfter(m_persistence->writeScanIpRange(range), &SettingsState::scanIpRange, range);
}

QCoro::Task<void> SettingsNotifier::setThemeMode(ThemePreference mode)
{
    return replaceAfter(m_persistence->writeThemeMode(mode), &SettingsState::themeMode, mode);
}

QCoro::Task<void> SettingsNotifier::setPrimaryColor(std::optional<ArgbColor> color)
{
    return replaceAfter(m_persistence->writePrimaryColor(color), &SettingsState::primaryColor, color);
}

QCoro::Task<void> SettingsNotifier::setLocale(
    std::optional<AppLocale> locale, LocaleChoiceApplier applyChoice)
{
    return replaceAfter(applyChoice(locale), &SettingsState::locale, locale);
}

QCoro::Task<void> SettingsNotifier::setAutostart(bool value)
{
    return replaceAfter(m_persistence->writeAutostart(value), &SettingsState::autostart, value);
}

QCoro::Task<void> SettingsNotifier::setCloseToTray(bool value)
{
    return replaceAfter(m_persistence->writeCloseToTray(value), &SettingsState::closeToTray, value);
}

QCoro::Task<void> SettingsNotifier::setHistoryDepth(qint64 depth)
{
    return replaceAfter(m_persistence->writeHistoryDepth(depth), &SettingsState::historyDepth, depth);
}

QCoro::Task<void> SettingsNotifier::setSaveHistory(bool value)
{
    return replaceAfter(m_persistence->writeSaveHistory(value), &SettingsState::saveHistory, value);
}

QCoro::Task<void> SettingsNotifier::setBlockUnpaired(bool value)
{
    return replaceAfter(m_persistence->writeBlockUnpaired(value), &SettingsState::blockUnpaired, value);
}

QCoro::Task<void> SettingsNotifier::setHideUnpaired(bool value)
{
    return replaceAfter(m_persistence->writeHideUnpaired(value), &SettingsState::hideUnpaired, value);
}

QCoro::Task<void> SettingsNotifier::setHideDeviceTypes(const QList<DeviceType>& types)
{
    const qint64 mask = deviceTypeMask(types);
    return replaceAfter(m_persistence->writeHideDeviceTypes(mask), &SettingsState::hideDeviceTypes, mask);
}

QCoro::Task<void> SettingsNotifier::setGridView(bool value)
{
    return replaceAfter(m_persistence->writeGridView(value), &SettingsState::gridView, value);
}

QCoro::Task<void> SettingsNotifier::setOpenFilesWithSingleClick(bool value)
{
    return replaceAfter(
        m_persistence->writeOpenFilesWithSingleClick(value), &SettingsState::openFilesWithSingleClick, value);
}

QCoro::Task<void> SettingsNotifier::setConfirmFileBrowserClose(bool value)
{
    return replaceAfter(
        m_persistence->writeConfirmFileBrowserClose(value), &SettingsState::confirmFileBrowserClose, value);
}

QCoro::Task<void> SettingsNotifier::setDefaultAllowWrite(bool value)
{
    return replaceAfter(
        m_persistence->writeDefaultAllowWrite(value), &SettingsState::defaultAllowWrite, value);
}

QCoro::Task<void> SettingsNotifier::setUseTrashForDeletes(bool value)
{
    return replaceAfter(
        m_persistence->writeUseTrashForDeletes(value), &SettingsState::useTrashForDeletes, value);
}

QCoro::Task<void> SettingsNotifier::setShowHiddenFiles(bool value)
{
    return replaceAfter(m_persistence->writeShowHiddenFiles(value), &SettingsState::showHiddenFiles, value);
}

QCoro::Task<void> SettingsNotifier::setSharedRoots(const QList<SharedRoot>& roots)
{
    return replaceAfter(m_persistence->writeSharedRoots(roots), &SettingsState::sharedRoots, roots);
}

QCoro::Task<void> SettingsNotifier::removeSharedRoot(const QString& rootId)
{
    QList<SharedRoot> roots = state().sharedRoots;
    if (roots.removeIf([&](const SharedRoot& root) { return root.id == rootId; }) == 0) {
        return []() -> QCoro::Task<void> { co_return; }();
    }
    return setSharedRoots(roots);
}

QCoro::Task<void> SettingsNotifier::replaceSharedRoot(const SharedRoot& root)
{
    QList<SharedRoot> roots = state().sharedRoots;
    const auto found
        = std::find_if(roots.begin(), roots.end(), [&](const SharedRoot& r) { return r.id == root.id; });
    if (found == roots.end()) {
        return []() -> QCoro::Task<void> { co_return; }();
    }
    *found = root;
    return setSharedRoots(roots);
}

} // namespace wendaro
