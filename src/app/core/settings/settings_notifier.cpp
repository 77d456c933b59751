/*
 * Loads the settings into one state and carries each later change to both the preferences and that
 * state. The table WENDARO_SETTINGS is expanded here to read the members, to write those that
 * differ and to define the plain setters, so the three stay in step with it. Every change ends up
 * in m_changes.apply as a function that makes the new state from the latest one, and all but
 * changeSettings pass their own store write along.
 */
#include "core/settings/settings_notifier.h"

#include "core/persistence/kept_until_restart.h"

#include <algorithm>

namespace wendaro {

SettingsState loadSettingsState(const PersistenceService& persistence)
{
    SettingsState state;
#define WENDARO_SETTING_LOAD(Name, member, Type, fallback, key, check, setter)                               \
    state.member = persistence.read##Name();
    WENDARO_SETTINGS(WENDARO_SETTING_LOAD)
#undef WENDARO_SETTING_LOAD
    return state;
}

namespace {

// Writes every setting that differs between the two states (the step back after a refused
// write, too).
QCoro::Task<void> storeChangedSettings(
    std::shared_ptr<PersistenceService> persistence, SettingsState previous, SettingsState next)
{
// Each write is awaited before the next member is compared, so writes follow the table's order and
// one that throws keeps the later ones from starting. Both states are taken by value because the
// coroutine still reads them after it has been suspended.
#define WENDARO_SETTING_STORE_CHANGE(Name, member, Type, fallback, key, check, setter)                       \
    if (!(previous.member == next.member)) {                                                                 \
        QCoro::Task<void> writing = persistence->write##Name(next.member);                                   \
        co_await writing;                                                                                    \
    }
    WENDARO_SETTINGS(WENDARO_SETTING_STORE_CHANGE)
#undef WENDARO_SETTING_STORE_CHANGE
}

} // namespace

SettingsNotifier::SettingsNotifier(ProviderContainer& container)
    : SettingsNotifier(container.share(persistenceProvider))
{
}

// The base class is built first, so it reads through the pointer before the move empties it.
// m_persistence is declared before m_changes, so the lambda copies a pointer that is already set.
SettingsNotifier::SettingsNotifier(std::shared_ptr<PersistenceService> persistence)
    : Notifier<SettingsState>(loadSettingsState(*persistence))
    , m_persistence(std::move(persistence))
    , m_changes(
          *this,
          [persistence = m_persistence](const SettingsState& previous, const SettingsState& next) {
              return storeChangedSettings(persistence, previous, next);
          },
          keptUntilRestart)
{
}

template <class T>
QCoro::Task<void> SettingsNotifier::replaceAfter(
    std::function<QCoro::Task<void>()> storeWrite, T SettingsState::*field, T value)
{
    // The setter's own write, even when the value is already the one in the state.
    auto write = [storeWrite = std::move(storeWrite)](
                     const SettingsState&, const SettingsState&) { return storeWrite(); };
    // The state of its turn, so that setters of other fields that came before keep theirs.
    auto change = [field, value = std::move(value)](
                      const SettingsState& latest) { return std::optional(latest.with(field, value)); };
    // Both functions own what they use, since they may run long after the setter's arguments are
    // gone.
    return m_changes.apply(std::move(change), std::move(write));
}

// The value is checked once and the result goes to both the store and the state, so the two can't
// disagree: a port of 70000 becomes 41288 before either sees it.
#define WENDARO_SETTING_SETTER_plain(Name, member, Type, fallback, check)                                    \
    QCoro::Task<void> SettingsNotifier::set##Name(const Type& value)                                         \
    {                                                                                                        \
        Type checked = checkedSetting(value, Type(fallback), check);                                         \
        return replaceAfter(                                                                                 \
            [persistence = m_persistence, checked] { return persistence->write##Name(checked); },            \
            &SettingsState::member, checked);                                                                \
    }
// Settings marked `own` expand to nothing here; their setters are written by hand below.
#define WENDARO_SETTING_SETTER_own(Name, member, Type, fallback, check)
// The table's setter column is pasted onto the macro name, which picks the plain or the own form.
#define WENDARO_SETTING_SETTER(Name, member, Type, fallback, key, check, setter)                             \
    WENDARO_SETTING_SETTER_##setter(Name, member, Type, fallback, check)
WENDARO_SETTINGS(WENDARO_SETTING_SETTER)
#undef WENDARO_SETTING_SETTER
#undef WENDARO_SETTING_SETTER_own
#undef WENDARO_SETTING_SETTER_plain

QCoro::Task<void> SettingsNotifier::setLocale(
    std::optional<AppLocale> locale, LocaleChoiceApplier applyChoice)
{
    // applyChoice does the storing itself, so nothing is written through m_persistence here.
    return replaceAfter([applyChoice = std::move(applyChoice), locale] { return applyChoice(locale); },
        &SettingsState::locale, locale);
}

QCoro::Task<void> SettingsNotifier::setHideDeviceTypes(const QList<DeviceType>& types)
{
    // The mask replaces the whole set, whatever earlier changes left in it, so it can be worked
    // out before its turn.
    const qint64 mask = deviceTypeMask(types);
    return replaceAfter(
        [persistence = m_persistence, mask] { return persistence->writeHideDeviceTypes(mask); },
        &SettingsState::hideDeviceTypes, mask);
}

QCoro::Task<void> SettingsNotifier::toggleHideDeviceType(DeviceType type)
{
    const qint64 bit = deviceTypeMask({ type });
    // The new mask is known only once the change has run, so the write takes it from the next
    // state rather than from a capture.
    auto write = [persistence = m_persistence](const SettingsState&, const SettingsState& next) {
        return persistence->writeHideDeviceTypes(next.hideDeviceTypes);
    };
    auto change = [bit](const SettingsState& latest) {
        // Exclusive or flips just this bit: 0110 with bit 0010 gives 0100, and a second toggle
        // gives 0110 again.
        return std::optional(latest.with(&SettingsState::hideDeviceTypes, latest.hideDeviceTypes ^ bit));
    };
    return m_changes.apply(std::move(change), std::move(write));
}

QCoro::Task<void> SettingsNotifier::changeSettings(SettingsChange change)
{
    // With no write of its own, the change is stored by the function given to m_changes in the
    // constructor, which compares the two states member by member.
    return m_changes.apply(std::move(change));
}

QCoro::Task<void> SettingsNotifier::changeSharedRoots(SharedRootsChange change)
{
    auto changeState
        = [change = std::move(change)](const SettingsState& latest) -> std::optional<SettingsState> {
        std::optional<QList<SharedRoot>> roots = change(latest.sharedRoots);
        // Only nullopt means no change; an empty list is a real one and clears the shared roots.
        if (!roots) {
            return std::nullopt;
        }
        return latest.with(&SettingsState::sharedRoots, std::move(*roots));
    };
    auto write = [persistence = m_persistence](const SettingsState&, const SettingsState& next) {
        return persistence->writeSharedRoots(next.sharedRoots);
    };
    return m_changes.apply(std::move(changeState), std::move(write));
}

QCoro::Task<void> SettingsNotifier::removeSharedRoot(const QString& rootId)
{
    return changeSharedRoots([rootId](QList<SharedRoot> roots) -> std::optional<QList<SharedRoot>> {
        // The list is a copy, so editing it leaves the state's own untouched. Every root with the
        // id goes, and a count of 0 means there is nothing to store.
        if (roots.removeIf([&](const SharedRoot& root) { return root.id == rootId; }) == 0) {
            return std::nullopt;
        }
        return roots;
    });
}

QCoro::Task<void> SettingsNotifier::replaceSharedRoot(const SharedRoot& root)
{
    // The root is captured by value because the change may run after the caller's reference has
    // ended.
    return changeSharedRoots([root](QList<SharedRoot> roots) -> std::optional<QList<SharedRoot>> {
        const auto found
            = std::find_if(roots.begin(), roots.end(), [&](const SharedRoot& r) { return r.id == root.id; });
        if (found == roots.end()) {
            return std::nullopt;
        }
        *found = root;
        return roots;
    });
}

} // namespace wendaro
