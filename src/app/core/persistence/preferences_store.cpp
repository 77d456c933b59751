/*
 * Keeps the preferences in one Data shared by all copies of a store, answers reads from it and
 * brings the file up to date behind it. A change first checks that the store is writable, then
 * alters memory, then calls save(), which numbers it and queues saveThrough() on the operation
 * chain. saveThrough() hands a copy of the whole content to the file work and skips changes that
 * an earlier write already covered. Refusals come back as failed tasks, so callers meet them where
 * they await.
 */
#include "core/persistence/preferences_store.h"

#include "core/async/file_work.h"
#include "core/async/operation_chain.h"
#include "core/persistence/preferences_file.h"
#include "core/persistence/profile_lock.h"

#include <cmath>
#include <QCoro/QCoroFuture>
#include <QDir>

namespace wendaro {

// File work gets copies of the path and content and touches nothing in here, so memory may go on
// changing while a write runs.
struct PreferencesStore::Data {
    QString filePath;
    // Values, and members kept as they stood, that the file is to hold.
    PreferencesContent content;
    // Changes made in memory so far, and how many of them the file holds.
    quint64 changes = 0;
    // Never above `changes`; it stays behind after a failed write, so the next save writes that
    // change too.
    quint64 savedChanges = 0;
    // One file write at a time, in the order of the changes.
    OperationChain saves;
    // After clearForGood(): the file takes no change any more.
    bool clearedForGood = false;
    // A snapshot of a profile another process owns.
    bool readOnly = false;
    // Let go with the last reference to Data. A queued or running save holds such a reference, so
    // the claim outlasts the store objects until that save is done.
    std::unique_ptr<ProfileLock> lock;
};

namespace {

QCoro::Task<void> nothingToWrite()
{
    co_return;
}

QCoro::Task<void> notWritten(const char* reason)
{
    throw PreferencesStoreError(reason);
    // Never reached, but it makes this function a coroutine: the exception is then stored in the
    // task instead of leaving the call itself.
    co_return;
}

QCoro::Task<void> notWrittenAfterReset()
{
    throw PreferencesResetError("Not stored: the preferences were reset, and changes are kept only "
                                "until the application is restarted");
    co_return;
}

// The path is taken by value, so the coroutine owns it after the lambda that started it is gone.
QCoro::Task<void> writeEmptyFile(QString path)
{
    auto emptied = runFileWork([path] { savePreferencesFile(path, PreferencesContent {}); });
    co_await emptied;
}

constexpr char kReadOnlyReason[] = "The preferences belong to another running instance";

} // namespace

PreferencesStore::PreferencesStore(std::shared_ptr<Data> data)
    : m_data(std::move(data))
{
}

PreferencesStore PreferencesStore::open(const QString& filePath, std::unique_ptr<ProfileLock> lock)
{
    const QString path = filePath.isEmpty() ? defaultFilePath() : filePath;
    auto data = std::make_shared<Data>();
    data->filePath = path;
    data->lock = std::move(lock);
    data->content = loadPreferencesFile(path);
    if (data->lock) {
        // No write of this process has begun yet, and no other process writes while the lock is held.
        removeLeftoverTemporaryCopies(path);
    }
    return PreferencesStore(std::move(data));
}

PreferencesStore PreferencesStore::snapshot(const QString& filePath)
{
    auto data = std::make_shared<Data>();
    data->filePath = filePath;
    data->readOnly = true;
    data->content = peekPreferencesFile(filePath);
    return PreferencesStore(std::move(data));
}

QString PreferencesStore::defaultFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base directory rules ignore a relative XDG_CONFIG_HOME.
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        // With XDG_CONFIG_HOME=/data/cfg the result is /data/cfg/Wendaro/preferences.json; with
        // "cfg" or nothing set it is under .config in the home folder.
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
    // Members read in part need no lookup of their own, since the value read from them stands in
    // `values`.
    return m_data->content.values.contains(key) || m_data->content.unreadable.contains(key);
}

template <class T> std::optional<T> PreferencesStore::read(const QString& key) const
{
    const auto found = m_data->content.values.constFind(key);
    if (found == m_data->content.values.constEnd()) {
        if (m_data->content.unreadable.contains(key)) {
            throw UnreadablePreferenceError((QStringLiteral("Preference ") + key
                + QStringLiteral(" holds a value of a kind this version cannot read, not a ")
                + preferenceKindName<T>())
                                                .toStdString());
        }
        return std::nullopt;
    }
    // The match is exact: an integer 3 asked for as a double gives no pointer and ends in the
    // exception below.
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
    // The change must already be in memory here, because a write that covers this number is taken
    // to contain it.
    const quint64 change = ++data->changes;
    return data->saves.run([data, change] { return saveThrough(data, change); });
}

// Holds `data` by value, which keeps it alive across the wait even if every store object is gone.
QCoro::Task<void> PreferencesStore::saveThrough(std::shared_ptr<Data> data, quint64 change)
{
    // Each write takes the whole current content, so a burst of changes queued behind a
    // slow write lands in one more write instead of one each.
    if (data->savedChanges >= change) {
        co_return;
    }
    // Taken together with the content copy, before the wait: a change made during the write must
    // not count as saved. If changes 2, 3 and 4 arrive while 1 is being written, the turn of 2
    // writes them all and sets savedChanges to 4, and the turns of 3 and 4 return at once.
    const quint64 upTo = data->changes;
    auto written = runFileWork(
        [path = data->filePath, content = data->content] { savePreferencesFile(path, content); });
    co_await written;
    data->savedChanges = upTo;
}

QCoro::Task<QString> PreferencesStore::keepRescueCopy(QStringList keys) const
{
    if (m_data->readOnly) {
        throw PreferencesStoreError(kReadOnlyReason);
    }
    const PreferencesContent& content = m_data->content;
    PreferencesContent kept;
    // The members are copied before the first wait, so later changes do not reach the rescue copy.
    // A key found nowhere is passed over.
    for (const QString& key : keys) {
        if (const auto value = content.values.constFind(key); value != content.values.constEnd()) {
            kept.values.insert(key, *value);
        }
        if (const auto member = content.unreadable.constFind(key); member != content.unreadable.constEnd()) {
            kept.unreadable.insert(key, *member);
        }
        if (const auto member = content.partlyRead.constFind(key); member != content.partlyRead.constEnd()) {
            kept.partlyRead.insert(key, *member);
        }
    }
    const QString name = rescueCopyName(m_data->filePath);
    auto written = runFileWork([name, kept] { savePreferencesFile(name, kept); });
    co_await written;
    co_return name;
}

QCoro::Task<void> PreferencesStore::finishWrites() const
{
    // An empty step at the end of the chain: its turn comes once the steps queued earlier have
    // ended.
    return m_data->saves.run([]() -> QCoro::Task<void> { co_return; });
}

// Not a coroutine itself, so that memory holds the change before the caller gets the task.
QCoro::Task<void> PreferencesStore::write(const QString& key, PreferenceValue value)
{
    if (m_data->readOnly) {
        return notWritten(kReadOnlyReason);
    }
    // Dropped so that the key does not stand in both maps. Its `partlyRead` entry stays on
    // purpose: the encoder needs it to keep the parts this version does not understand.
    m_data->content.unreadable.remove(key);
    m_data->content.values.insert(key, std::move(value));
    if (m_data->clearedForGood) {
        return notWrittenAfterReset();
    }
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

QCoro::Task<void> PreferencesStore::writeTogether(const PreferenceValues& values)
{
    if (m_data->readOnly) {
        return notWritten(kReadOnlyReason);
    }
    // All values are checked before the first is stored, so one NaN among three leaves memory as
    // it was.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (const double* number = std::get_if<double>(&it.value()); number && !std::isfinite(*number)) {
            return notWritten("A preference cannot hold a number that is not finite");
        }
    }
    for (auto it = values.begin(); it != values.end(); ++it) {
        m_data->content.unreadable.remove(it.key());
        m_data->content.values.insert(it.key(), it.value());
    }
    if (m_data->clearedForGood) {
        return notWrittenAfterReset();
    }
    // One save takes them all: memory holds every one before it starts.
    return save(m_data);
}

QCoro::Task<void> PreferencesStore::remove(const QString& key)
{
    if (m_data->readOnly) {
        return notWritten(kReadOnlyReason);
    }
    PreferencesContent& content = m_data->content;
    // Added up rather than joined with ||, which would stop at the first hit and leave the key in
    // the other maps. A sum of 0 means the key was absent, and no write is queued.
    if (content.values.remove(key) + content.unreadable.remove(key) + content.partlyRead.remove(key) == 0) {
        return nothingToWrite();
    }
    if (m_data->clearedForGood) {
        return notWrittenAfterReset();
    }
    return save(m_data);
}

QCoro::Task<void> PreferencesStore::clear()
{
    if (m_data->readOnly) {
        return notWritten(kReadOnlyReason);
    }
    m_data->content = {};
    if (m_data->clearedForGood) {
        return notWrittenAfterReset();
    }
    return save(m_data);
}

QCoro::Task<void> PreferencesStore::clearForGood()
{
    if (m_data->readOnly) {
        return notWritten(kReadOnlyReason);
    }
    // Set before the empty write is queued, so no later change can queue a save behind it and fill
    // the file again. Saves already queued run first and are then overwritten. The flag stays set
    // even if the write fails.
    m_data->clearedForGood = true;
    // The file gets nothing, while memory keeps what the running parts read.
    return m_data->saves.run([path = m_data->filePath] { return writeEmptyFile(path); });
}

bool PreferencesStore::isClearedForGood() const
{
    return m_data->clearedForGood;
}

} // namespace wendaro
