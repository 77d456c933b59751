#pragma once

#include "core/persistence/preferences_store.h"
#include "core/providers/provider_container.h"
#include "core/settings/settings_table.h"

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

    // readName() and writeName(value) of every setting of the settings table. A write stores
    // the value unchanged (the caller has checked it); not set removes the key, so that the
    // next read gives the default again.
#define WENDARO_SETTING_ACCESSORS(Name, member, Type, fallback, key, check, setter)                          \
    Type read##Name() const;                                                                                 \
    QCoro::Task<void> write##Name(const Type& value);
    WENDARO_SETTINGS(WENDARO_SETTING_ACCESSORS)
#undef WENDARO_SETTING_ACCESSORS

    // The list of texts under the key of a list's owner (paired devices, history): empty when
    // the key is absent or this version cannot read it, and when it holds another kind of
    // value, which is logged as a warning when `warnOfAnotherKind` is set.
    QStringList readStoredTexts(const char* key, bool warnOfAnotherKind = true) const;

    bool readWelcomeCompleted() const;
    QCoro::Task<void> setWelcomeCompleted();

    // Empties the store's file for the next start; the running application keeps its state
    // (memory keeps every value), and each later change fails with PreferencesResetError:
    // kept in memory, not stored, until the application is restarted.
    QCoro::Task<void> resetAllData();

private:
    template <class T> std::optional<T> readStored(const char* key, bool warnOfAnotherKind = true) const;
    template <class T, class Check> T readSetting(const char* key, const T& fallback, Check check) const;
    template <class T> QCoro::Task<void> writeSetting(const char* key, const T& value);

    PreferencesStore m_store;
};

// Start-up overrides it with the opened service.
inline const Provider<PersistenceService> persistenceProvider
    = Provider<PersistenceService>::unset("persistenceProvider");

} // namespace wendaro
