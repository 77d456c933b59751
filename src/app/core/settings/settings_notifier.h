#pragma once

#include "core/async/state_change_queue.h"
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

// Every setting read through the typed reads of the preferences.
SettingsState loadSettingsState(const PersistenceService& persistence);

// Applies and stores a language choice (switching the interface language, then storing or
// removing "locale"); the translations provide it.
using LocaleChoiceApplier = std::function<QCoro::Task<void>(std::optional<AppLocale>)>;

// A change of the shared roots: the new list made of the latest one, or nothing when it
// changes nothing (and nothing is stored).
using SharedRootsChange = std::function<std::optional<QList<SharedRoot>>(const QList<SharedRoot>&)>;

// A change of any settings: the new state made of the latest one, or nothing when it
// changes nothing (and nothing is stored).
using SettingsChange = std::function<std::optional<SettingsState>(const SettingsState&)>;

// Owns the SettingsState for the life of the process. The setters and the shared-roots
// operations run one after another (one started while another is writing waits for it);
// each stores its value first and then replaces the state with a copy of the state the
// previous one left in which only its field differs; a failed write reaches the caller and
// leaves the state as it was. After a reset of the preferences a change is kept in memory for
// the rest of the run and counts as made. The setters do nothing else: restarting the server
// or re-announcing is up to the caller.
class SettingsNotifier : public Notifier<SettingsState> {
public:
    explicit SettingsNotifier(ProviderContainer& container);
    explicit SettingsNotifier(std::shared_ptr<PersistenceService> persistence);

    // setName(value) of every setting the settings table marks `plain`; a value that fails
    // the setting's check is stored as its default (a port outside 1..65535 as 41288, a
    // multicast port outside it as not set).
#define WENDARO_SETTING_SETTER_plain(Name, Type) QCoro::Task<void> set##Name(const Type& value);
#define WENDARO_SETTING_SETTER_own(Name, Type)
#define WENDARO_SETTING_SETTER(Name, member, Type, fallback, key, check, setter)                             \
    WENDARO_SETTING_SETTER_##setter(Name, Type)
    WENDARO_SETTINGS(WENDARO_SETTING_SETTER)
#undef WENDARO_SETTING_SETTER
#undef WENDARO_SETTING_SETTER_own
#undef WENDARO_SETTING_SETTER_plain

    // Waits for `applyChoice` (the language switch and its store write), then replaces locale.
    QCoro::Task<void> setLocale(std::optional<AppLocale> locale, LocaleChoiceApplier applyChoice);
    QCoro::Task<void> setHideDeviceTypes(const QList<DeviceType>& types); // stored as the bit mask
    // Flips the one type in the hidden types as they stand when its turn comes, so that a type
    // flipped before (still being written, or elsewhere) keeps its bit.
    QCoro::Task<void> toggleHideDeviceType(DeviceType type);

    // Stores the settings the change alters and replaces the state. The change is made of the
    // state as it stands when its turn comes, not when it was asked for. It does not check
    // the values: they must be ones the setters would store.
    QCoro::Task<void> changeSettings(SettingsChange change);

    // The shared roots are only ever stored and replaced as a whole list. The change is made
    // of the list as it stands when its turn comes, not when it was asked for.
    QCoro::Task<void> changeSharedRoots(SharedRootsChange change);
    // Stores and replaces the list only when a root had the id.
    QCoro::Task<void> removeSharedRoot(const QString& rootId);
    // Puts the root in place of the one with its id (keeping its position); nothing when none has it.
    QCoro::Task<void> replaceSharedRoot(const SharedRoot& root);

private:
    template <class T>
    QCoro::Task<void> replaceAfter(
        std::function<QCoro::Task<void>()> storeWrite, T SettingsState::*field, T value);

    std::shared_ptr<PersistenceService> m_persistence;
    StateChangeQueue<SettingsState> m_changes;
};

inline const Provider<SettingsNotifier> settingsProvider { "settingsProvider",
    [](ProviderContainer& container) { return std::make_shared<SettingsNotifier>(container); } };

} // namespace wendaro
