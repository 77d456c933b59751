#include "core/persistence/preferences_store.h"

#include "core/async/file_work.h"
#include "core/async/operation_chain.h"
#include "core/persistence/preferences_file.h"

#include <cmath>
#include <QCoro/QCoroFuture>
#include <QDir>

namespace wendaro {

struct PreferencesStore::Data {
    QString filePath;
    PreferenceValues values;
    // Changes made in memory so far, and how many of them the file holds.
    quint64 changes = 0;
    quint64 savedChanges = 0;
    // One file write at a time, in the order of the changes.
    OperationChain saves;
    // After clearForGood(): nothing is changed any more.
    bool clearedForGood = false;
};

namespace {

QCoro::Task<void> nothingToWrite()
{
    co_return;
}

} // namespace

PreferencesStore::PreferencesStore(std::shared_ptr<Data> data)
    : m_data(std::move(data))
{
}

PreferencesStore PreferencesStore::open(const QString& filePath)
{
    const QString path = filePath.isEmpty() ? defaultFilePath() : filePath;
    auto data = std::make_shared<Data>();
    data->filePath = path;
    data->values = loadPreferencesFile(path);
    return PreferencesStore(std::move(data));
}

QString PreferencesStore::defaultFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base directory rules ignore a relative XDG_CONFIG_HOME.
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/Wendaro/preferences.json");
}

const QString& PreferencesStore::filePath() const
{
    return m_data->filePath;
}

bool PreferencesStore::contains(const QString& key) const
{
    return m_data->values.contains(key);
}

template <class T> std::optional<T> PreferencesStore::read(const QString& key) const
{
    const auto found = m_data->values.constFind(key);
    if (found == m_data->values.constEnd()) {
        return std::nullopt;
    }
    if (const T* value = std::get_if<T>(&found.value())) {
        return *value;
    }
    // Only the kinds are named: the value may be a secret.
    throw PreferenceTypeError((QStringLiteral("Preference ") + key + QStringLiteral(" holds a ")
        + preferenceKindName(found.value()) + QStringLiteral(" value, not a ") + preferenceKindName<T>())
                                  .toStdString());
}

std::optional<QString> PreferencesStore::readString(const QString& key) const
{
    return read<QString>(key);
}

std::optional<bool> PreferencesStore::readBool(const QString& key) const
{
    return read<bool>(key);
}

std::optional<qint64> PreferencesStore::readInt(const QString& key) const
{
    return read<qint64>(key);
}

std::optional<double> PreferencesStore::readDouble(const QString& key) const
{
    return read<double>(key);
}

std::optional<QStringList> PreferencesStore::readStringList(const QString& key) const
{
    return read<QStringList>(key);
}

QCoro::Task<void> PreferencesStore::save(std::shared_ptr<Data> data)
{
    const quint64 change = ++data->changes;
    return data->saves.run([data, change] { return saveThrough(data, change); });
}

QCoro::Task<void> PreferencesStore::saveThrough(std::shared_ptr<Data> data, quint64 change)
{
    // Each write takes the whole current content, so a burst of changes queued behind a
    // slow write lands in one more write instead of one each.
    if (data->savedChanges >= change) {
        co_return;
    }
    const quint64 upTo = data->changes;
    auto written
        = runFileWork([path = data->filePath, values = data->values] { savePreferencesFile(path, values); });
    co_await written;
    data->savedChanges = upTo;
}

QCoro::Task<void> PreferencesStore::finishWrites() const
{
    return m_data->saves.run([]() -> QCoro::Task<void> { co_return; });
}

// Not a coroutine itself, so that memory holds the change before the caller gets the task.
QCoro::Task<void> PreferencesStore::write(const QString& key, PreferenceValue value)
{
    if (m_data->clearedForGood) {
        return nothingToWrite();
    }
    m_data->values.insert(key, std::move(value));
    return save(m_data);
}

QCoro::Task<void> PreferencesStore::writeString(const QString& key, const QString& value)
{
    return write(key, value);
}

QCoro::Task<void> PreferencesStore::writeBool(const QString& key, bool value)
{
    return write(key, value);
}

QCoro::Task<void> PreferencesStore::writeInt(const QString& key, qint64 value)
{
    return write(key, value);
}

QCoro::Task<void> PreferencesStore::writeDouble(const QString& key, double value)
{
    if (!std::isfinite(value)) {
        return []() -> QCoro::Task<void> {
            throw PreferencesStoreError("A preference cannot hold a number that is not finite");
            co_return;
        }();
    }
    return write(key, value);
}

QCoro::Task<void> PreferencesStore::writeStringList(const QString& key, const QStringList& value)
{
    return write(key, value);
}

QCoro::Task<void> PreferencesStore::remove(const QString& key)
{
    if (m_data->clearedForGood || m_data->values.remove(key) == 0) {
        return nothingToWrite();
    }
    return save(m_data);
}

QCoro::Task<void> PreferencesStore::clear()
{
    if (m_data->clearedForGood) {
        return nothingToWrite();
    }
    m_data->values.clear();
    return save(m_data);
}

QCoro::Task<void> PreferencesStore::clearForGood()
{
    // Writes the empty file again when called again: a retry after a failed write.
    m_data->values.clear();
    m_data->clearedForGood = true;
    return save(m_data);
}

bool PreferencesStore::isClearedForGood() const
{
    return m_data->clearedForGood;
}

} // namespace wendaro
