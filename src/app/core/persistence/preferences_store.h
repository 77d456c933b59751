#pragma once

#include "core/persistence/preference_value.h"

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

// The preferences file could not be read or written (the text names the file and the cause).
class PreferencesStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
class PreferencesStore {
public:
    // Opens (loading every key) the store at the default place, or at `filePath` when given.
    // Throws PreferencesStoreError when an existing file cannot be read.
    static PreferencesStore open(const QString& filePath = {});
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
    QCoro::Task<void> remove(const QString& key);
    QCoro::Task<void> clear();
    // Removes every key for good: later changes are dropped (in memory and on disk) and
    // complete at once, so that the parts still running until the process ends cannot
    // write their lists back. Completes when the file is empty.
    QCoro::Task<void> clearForGood();
    bool isClearedForGood() const;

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
