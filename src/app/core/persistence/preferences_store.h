#pragma once

#include "core/persistence/preference_value.h"
#include "core/persistence/profile_lock.h"

#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace wendaro {

// A stored value of another kind than the one asked for (it is never converted).
class PreferenceTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The key holds a member of the file that this version cannot read (already logged when the
// file was loaded).
class UnreadablePreferenceError : public PreferenceTypeError {
public:
    using PreferenceTypeError::PreferenceTypeError;
};

// The preferences file could not be read or written (the text names the file and the cause).
class PreferencesStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A change made after the store was reset: memory holds it, the file does not.
class PreferencesResetError : public PreferencesStoreError {
public:
    using PreferencesStoreError::PreferencesStoreError;
};

// The key-value preferences store: one JSON object in
// $XDG_CONFIG_HOME/Wendaro/preferences.json (~/.config/Wendaro/ when unset), loaded whole
// when opened, each value keeping its kind (bool, int, double, string, string list),
// written atomically with file mode 0600.
//
// Reads are answered from memory. Writes update the in-memory copy at once (a read right
// after sees the new value) and complete when the file holds the change; a failed write
// reaches the caller through the task and is not retried. The file is written on the
// file-work pool, one write after another, each with everything changed until it starts,
// so the file only ever moves forward and the last value wins.
//
// A member of the file that this version cannot read (a kind a newer version added, a
// damaged value) is kept as it stood and written back unchanged with every save, until this
// version writes or removes that key; its key counts as present, and reading it fails with
// UnreadablePreferenceError. A member it reads only in part (a list of texts with elements of
// another kind, a member with more than its kind and value) reads as what this version
// understands of it, and the rest stays in the file with every save, until the key is removed.
class PreferencesStore {
public:
    // Opens (loading every key) the store at the default place, or at `filePath` when given.
    // Throws PreferencesStoreError when an existing file cannot be read. The store keeps
    // `lock` (the process's claim on the profile) for as long as it exists; given one, it
    // removes the temporary copies that an earlier run's interrupted writes left.
    static PreferencesStore open(const QString& filePath = {}, std::unique_ptr<ProfileLock> lock = {});
    // What the file holds now, for a process that does not own the profile: nothing on disk
    // is changed (an unreadable file reads as empty and stays where it is), and every write
    // fails with PreferencesStoreError.
    static PreferencesStore snapshot(const QString& filePath);
    static QString defaultFilePath();

    const QString& filePath() const;

    bool contains(const QString& key) const;
    // Each answers nothing when the key is absent and throws PreferenceTypeError when the
    // key holds another kind.
    std::optional<QString> readString(const QString& key) const;
    std::optional<bool> readBool(const QString& key) const;
    std::optional<qint64> readInt(const QString& key) const;
    std::optional<double> readDouble(const QString& key) const;
    std::optional<QStringList> readStringList(const QString& key) const;

    QCoro::Task<void> writeString(const QString& key, const QString& value);
    QCoro::Task<void> writeBool(const QString& key, bool value);
    QCoro::Task<void> writeInt(const QString& key, qint64 value);
    // A value that is not finite has no JSON form: the write fails and changes nothing.
    QCoro::Task<void> writeDouble(const QString& key, double value);
    QCoro::Task<void> writeStringList(const QString& key, const QStringList& value);
    // Writes every one of `values` in one change: the file holds all of them or, when the
    // process ends or the write fails first, none (values that belong together, such as a
    // key and its certificate).
    QCoro::Task<void> writeTogether(const PreferenceValues& values);
    QCoro::Task<void> remove(const QString& key);
    QCoro::Task<void> clear();
    // Empties the file for the next start, while the running process keeps what memory
    // holds: from then on every change still updates memory but not the file, and fails
    // with PreferencesResetError, so that none is taken for stored. Completes when the file
    // is empty; called again, it writes the empty file again (a retry after a failure).
    QCoro::Task<void> clearForGood();
    bool isClearedForGood() const;

    // Keeps the members of `keys` as they stand (also those this version cannot read) in a
    // rescue copy beside the file, before they are replaced for good; answers its name (see
    // rescueCopyName). Fails with PreferencesStoreError when the copy cannot be written.
    QCoro::Task<QString> keepRescueCopy(QStringList keys) const;

    // Completes once every write started before it has ended (reached the file or failed);
    // never fails itself.
    QCoro::Task<void> finishWrites() const;

private:
    struct Data;
    explicit PreferencesStore(std::shared_ptr<Data> data);
    template <class T> std::optional<T> read(const QString& key) const;
    QCoro::Task<void> write(const QString& key, PreferenceValue value);
    static QCoro::Task<void> save(std::shared_ptr<Data> data);
    static QCoro::Task<void> saveThrough(std::shared_ptr<Data> data, quint64 change);

    // Copies share one store.
    std::shared_ptr<Data> m_data;
};

} // namespace wendaro
