#include "translations/locale_startup.h"

#include "core/logging/logger.h"
#include "core/persistence/preference_keys.h"
#include "translations/runtime_plural_rules.h"

#include <utility>

namespace wendaro {

QCoro::Task<AppLocale> applyStoredLocale(const PreferencesStore& store, LocaleSettings& settings)
{
    std::optional<QString> tag;
    try {
        tag = store.readString(QString::fromLatin1(kLocaleKey));
    } catch (const PreferenceTypeError& error) {
        // A stray value must not stop the start: it is treated as no choice.
        Logger("Init").warning(
            QStringLiteral("Ignoring the stored language"), QString::fromUtf8(error.what()));
    }
    // A language that cannot be loaded must not stop the start: English is always there.
    try {
        if (tag) {
            co_return co_await settings.setLocaleFromTag(*tag);
        }
        co_return co_await settings.useDeviceLocale();
    } catch (const std::exception& error) {
        Logger("Init").warning(QStringLiteral("Starting in English: the language could not be loaded"),
            QString::fromUtf8(error.what()));
    }
    co_return settings.currentLocale();
}

QList<AppLocale> localesWithStartupPluralRule()
{
    static const QList<AppLocale> loadedWhenNeeded { AppLocale::cs, AppLocale::de, AppLocale::en,
        AppLocale::es, AppLocale::fr, AppLocale::it, AppLocale::ru, AppLocale::sv };
    QList<AppLocale> locales;
    for (AppLocale locale : allAppLocales()) {
        if (!loadedWhenNeeded.contains(locale)) {
            locales.append(locale);
        }
    }
    return locales;
}

QCoro::Task<void> registerPluralRules(LocaleSettings& settings)
{
    for (AppLocale locale : localesWithStartupPluralRule()) {
        // One language that cannot be loaded leaves out only that language.
        try {
            // Each language's own categories: a rule that knows only zero, one and other
            // would never show the Polish or Arabic "few" forms.
            QCoro::Task<void> registering
                = settings.setPluralRule(locale, runtimePluralRule(languageCode(locale)));
            co_await std::move(registering);
        } catch (const std::exception& error) {
            Logger("Init").warning(
                QStringLiteral("Could not load the language \"%1\"").arg(localeTag(locale)),
                QString::fromUtf8(error.what()));
        }
    }
}

} // namespace wendaro
