#include "core/persistence/persistence_service.h"

#include "core/logging/logger.h"
#include "core/persistence/preference_keys.h"
#include "core/settings/settings_state.h"

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("Preferences"));

QString keyText(const char* key)
{
    return QString::fromLatin1(key);
}

} // namespace

PersistenceService::PersistenceService(PreferencesStore store)
    : m_store(std::move(store))
{
}

template <class T> std::optional<T> PersistenceService::readSetting(const char* key) const
{
    const QString name = keyText(key);
    try {
        if constexpr (std::is_same_v<T, bool>) {
            return m_store.readBool(name);
        } else if constexpr (std::is_same_v<T, qint64>) {
            return m_store.readInt(name);
        } else if constexpr (std::is_same_v<T, QString>) {
            return m_store.readString(name);
        } else {
            static_assert(std::is_same_v<T, QStringList>);
            return m_store.readStringList(name);
        }
    } catch (const PreferenceTypeError& error) {
        kLog.warning(
            QStringLiteral("Using the default of preference ") + name, QString::fromStdString(error.what()));
        return std::nullopt;
    }
}

bool PersistenceService::readFlag(const char* key, bool fallback) const
{
    return readSetting<bool>(key).value_or(fallback);
}

QString PersistenceService::readDeviceName() const
{
    return readSetting<QString>(kAliasKey).value_or(kDefaultDeviceName);
}

int PersistenceService::readPort() const
{
    const std::optional<qint64> port = readSetting<qint64>(kPortKey);
    return port && isPortInRange(*port) ? int(*port) : kDefaultPort;
}

bool PersistenceService::readMulticastScan() const
{
    return readFlag(kMulticastScanKey, true);
}

bool PersistenceService::readMdnsScan() const
{
    return readFlag(kMdnsScanKey, true);
}

QString PersistenceService::readMulticastGroup() const
{
    return readSetting<QString>(kMulticastGroupKey).value_or(kDefaultMulticastGroup);
}

std::optional<int> PersistenceService::readMulticastPort() const
{
    const std::optional<qint64> port = readSetting<qint64>(kMulticastPortKey);
    if (port && isPortInRange(*port)) {
        return int(*port);
    }
    return std::nullopt;
}

bool PersistenceService::readFullNetScan() const
{
    return readFlag(kFullNetScanKey, true);
}

std::optional<QString> PersistenceService::readScanIpRange() const
{
    return readSetting<QString>(kScanIpRangeKey);
}

ThemePreference PersistenceService::readThemeMode() const
{
    const std::optional<QString> name = readSetting<QString>(kThemeModeKey);
    return name ? enumFromName(ThemePreference {}, *name).value_or(ThemePreference::system)
                : ThemePreference::system;
}

std::optional<ArgbColor> PersistenceService::readPrimaryColor() const
{
    const std::optional<qint64> argb = readSetting<qint64>(kPrimaryColorKey);
    if (!argb) {
        return std::nullopt;
    }
    return ArgbColor { quint32(*argb) };
}

std::optional<AppLocale> PersistenceService::readLocale() const
{
    const std::optional<QString> tag = readSetting<QString>(kLocaleKey);
    return tag ? appLocaleFromTag(*tag) : std::nullopt;
}

bool PersistenceService::readAutostart() const
{
    return readFlag(kAutostartKey, false);
}

bool PersistenceService::readCloseToTray() const
{
    return readFlag(kCloseToTrayKey, true);
}

qint64 PersistenceService::readHistoryDepth() const
{
    return readSetting<qint64>(kHistoryDepthKey).value_or(kDefaultHistoryDepth);
}

bool PersistenceService::readSaveHistory() const
{
    return readFlag(kSaveHistoryKey, true);
}

bool PersistenceService::readBlockUnpaired() const
{
    return readFlag(kBlockUnpairedKey, false);
}

bool PersistenceService::readHideUnpaired() const
{
    return readFlag(kHideUnpairedKey, false);
}

qint64 PersistenceService::readHideDeviceTypes() const
{
    return readSetting<qint64>(kHideDeviceTypesKey).value_or(0);
}

bool PersistenceService::readGridView() const
{
    return readFlag(kGridViewKey, false);
}

bool PersistenceService::readOpenFilesWithSingleClick() const
{
    return readFlag(kOpenFilesWithSingleClickKey, true);
}

bool PersistenceService::readConfirmFileBrowserClose() const
{
    return readFlag(kConfirmFileBrowserCloseKey, true);
}

bool PersistenceService::readDefaultAllowWrite() const
{
    return readFlag(kDefaultAllowWriteKey, true);
}

bool PersistenceService::readUseTrashForDeletes() const
{
    return readFlag(kUseTrashForDeletesKey, true);
}

bool PersistenceService::readShowHiddenFiles() const
{
    return readFlag(kShowHiddenFilesKey, false);
}

bool PersistenceService::readWelcomeCompleted() const
{
    return readFlag(kWelcomeCompletedKey, false);
}

QList<SharedRoot> PersistenceService::readSharedRoots() const
{
    QList<SharedRoot> roots;
    const QStringList texts = readSetting<QStringList>(kSharedRootsKey).value_or(QStringList {});
    for (qsizetype index = 0; index < texts.size(); ++index) {
        try {
            roots.append(fromJsonText<SharedRoot>(texts[index].toUtf8()));
        } catch (const MappingError& error) {
            kLog.warning(
                QStringLiteral("Skipping stored shared root ") + QString::number(index), error.message());
        }
    }
    return roots;
}

QCoro::Task<void> PersistenceService::writeDeviceName(const QString& name)
{
    return m_store.writeString(keyText(kAliasKey), name);
}

QCoro::Task<void> PersistenceService::writePort(int port)
{
    return m_store.writeInt(keyText(kPortKey), port);
}

QCoro::Task<void> PersistenceService::writeMulticastScan(bool value)
{
    return m_store.writeBool(keyText(kMulticastScanKey), value);
}

QCoro::Task<void> PersistenceService::writeMdnsScan(bool value)
{
    return m_store.writeBool(keyText(kMdnsScanKey), value);
}

QCoro::Task<void> PersistenceService::writeMulticastGroup(const QString& group)
{
    return m_store.writeString(keyText(kMulticastGroupKey), group);
}

QCoro::Task<void> PersistenceService::writeMulticastPort(std::optional<int> port)
{
    return port ? m_store.writeInt(keyText(kMulticastPortKey), *port)
                : m_store.remove(keyText(kMulticastPortKey));
}

QCoro::Task<void> PersistenceService::writeFullNetScan(bool value)
{
    return m_store.writeBool(keyText(kFullNetScanKey), value);
}

QCoro::Task<void> PersistenceService::writeScanIpRange(const std::optional<QString>& range)
{
    return range ? m_store.writeString(keyText(kScanIpRangeKey), *range)
                 : m_store.remove(keyText(kScanIpRangeKey));
}

QCoro::Task<void> PersistenceService::writeThemeMode(ThemePreference mode)
{
    return m_store.writeString(keyText(kThemeModeKey), enumName(mode));
}

QCoro::Task<void> PersistenceService::writePrimaryColor(std::optional<ArgbColor> color)
{
    return color ? m_store.writeInt(keyText(kPrimaryColorKey), color->argb)
                 : m_store.remove(keyText(kPrimaryColorKey));
}

QCoro::Task<void> PersistenceService::writeAutostart(bool value)
{
    return m_store.writeBool(keyText(kAutostartKey), value);
}

QCoro::Task<void> PersistenceService::writeCloseToTray(bool value)
{
    return m_store.writeBool(keyText(kCloseToTrayKey), value);
}

QCoro::Task<void> PersistenceService::writeHistoryDepth(qint64 depth)
{
    return m_store.writeInt(keyText(kHistoryDepthKey), depth);
}

QCoro::Task<void> PersistenceService::writeSaveHistory(bool value)
{
    return m_store.writeBool(keyText(kSaveHistoryKey), value);
}

QCoro::Task<void> PersistenceService::writeBlockUnpaired(bool value)
{
    return m_store.writeBool(keyText(kBlockUnpairedKey), value);
}

QCoro::Task<void> PersistenceService::writeHideUnpaired(bool value)
{
    return m_store.writeBool(keyText(kHideUnpairedKey), value);
}

QCoro::Task<void> PersistenceService::writeHideDeviceTypes(qint64 mask)
{
    return m_store.writeInt(keyText(kHideDeviceTypesKey), mask);
}

QCoro::Task<void> PersistenceService::writeGridView(bool value)
{
    return m_store.writeBool(keyText(kGridViewKey), value);
}

QCoro::Task<void> PersistenceService::writeOpenFilesWithSingleClick(bool value)
{
    return m_store.writeBool(keyText(kOpenFilesWithSingleClickKey), value);
}

QCoro::Task<void> PersistenceService::writeConfirmFileBrowserClose(bool value)
{
    return m_store.writeBool(keyText(kConfirmFileBrowserCloseKey), value);
}

QCoro::Task<void> PersistenceService::writeDefaultAllowWrite(bool value)
{
    return m_store.writeBool(keyText(kDefaultAllowWriteKey), value);
}

QCoro::Task<void> PersistenceService::writeUseTrashForDeletes(bool value)
{
    return m_store.writeBool(keyText(kUseTrashForDeletesKey), value);
}

QCoro::Task<void> PersistenceService::writeShowHiddenFiles(bool value)
{
    return m_store.writeBool(keyText(kShowHiddenFilesKey), value);
}

QCoro::Task<void> PersistenceService::setWelcomeCompleted()
{
    return m_store.writeBool(keyText(kWelcomeCompletedKey), true);
}

QCoro::Task<void> PersistenceService::writeSharedRoots(const QList<SharedRoot>& roots)
{
    QStringList texts;
    texts.reserve(roots.size());
    for (const SharedRoot& root : roots) {
        texts.append(QString::fromUtf8(toJsonText(root)));
    }
    return m_store.writeStringList(keyText(kSharedRootsKey), texts);
}

QCoro::Task<void> PersistenceService::resetAllData()
{
    return m_store.clear();
}

} // namespace wendaro
