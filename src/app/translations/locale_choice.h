#pragma once

#include "core/persistence/preferences_store.h"
#include "translations/locale_settings.h"

#include <functional>
#include <optional>
#include <QCoro/QCoroTask>

namespace wendaro {

// Applies the user's language choice and stores it: a language becomes current and its tag
// is stored under "locale"; none follows the device's languages and removes "locale". The
// language changes first, so a language that cannot be loaded leaves the preference as it
// was; that failure, and a failure of the store, reach the caller.
QCoro::Task<void> applyLocaleChoice(
    PreferencesStore store, LocaleSettings& settings, std::optional<AppLocale> choice);

// applyLocaleChoice bound to a store and the locale settings, as SettingsNotifier::setLocale
// takes it: notifier.setLocale(choice, localeChoiceApplier(persistence.store(), localeSettings())).
std::function<QCoro::Task<void>(std::optional<AppLocale>)> localeChoiceApplier(
    PreferencesStore store, LocaleSettings& settings);

} // namespace wendaro
