#include "core/settings/settings_notifier.h"

#include <algorithm>
#include <QPointer>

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
    // The write finishes on a worker; the notifier may be gone by then.
    const QPointer<SettingsNotifier> self(this);
    co_await std::move(storeWrite);
    if (!self) {
        co_return;
    }
    // The state of this moment, so that setters of other fields that overlapped keep theirs.
    setState(state().with(field, std::move(value)));
}

#define WENDARO_SETTING_SETTER_plain(Name, member, Type, fallback, check)                                    \
    QCoro::Task<void> SettingsNotifier::set##Name(const Type& value)                                         \
    {                                                                                                        \
        Type checked = checkedSetting(value, Type(fallback), check);                                         \
        return replaceAfter(m_persistence->write##Name(checked), &SettingsState::member, checked);           \
    }
#define WENDARO_SETTING_SETTER_own(Name, member, Type, fallback, check)
#define WENDARO_SETTING_SETTER(Name, member, Type, fallback, key, check, setter)                             \
    WENDARO_SETTING_SETTER_##setter(Name, member, Type, fallback, check)
WENDARO_SETTINGS(WENDARO_SETTING_SETTER)
#undef WENDARO_SETTING_SETTER
#undef WENDARO_SETTING_SETTER_own
#undef WENDARO_SETTING_SETTER_plain

QCoro::Task<void> SettingsNotifier::setLocale(
    std::optional<AppLocale> locale, LocaleChoiceApplier applyChoice)
{
    return replaceAfter(applyChoice(locale), &SettingsState::locale, locale);
}

QCoro::Task<void> SettingsNotifier::setHideDeviceTypes(const QList<DeviceType>& types)
{
    const qint64 mask = deviceTypeMask(types);
    return replaceAfter(m_persistence->writeHideDeviceTypes(mask), &SettingsState::hideDeviceTypes, mask);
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
