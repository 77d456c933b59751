/*
 * Applies a language choice to the running settings, then records it in the preferences, or
 * removes the record when there is no choice.
 */
#include "translations/locale_choice.h"

#include "core/persistence/preference_keys.h"

namespace wendaro {

QCoro::Task<void> applyLocaleChoice(
    PreferencesStore store, LocaleSettings& settings, std::optional<AppLocale> choice)
{
    if (!choice) {
        co_await settings.useDeviceLocale();
        co_await store.remove(QString::fromLatin1(kLocaleKey));
        co_return;
    }
    co_await settings.switchLocale(*choice);
    co_await store.writeString(QString::fromLatin1(kLocaleKey), localeTag(*choice));
}

std::function<QCoro::Task<void>(std::optional<AppLocale>)> localeChoiceApplier(
    PreferencesStore store, LocaleSettings& settings)
{
    // The settings are captured by reference and must outlive the returned function; the store is
    // copied.
    return [store, &settings](
               std::optional<AppLocale> choice) { return applyLocaleChoice(store, settings, choice); };
}

} // namespace wendaro
