#include "translations/locale_startup.h"

#include "core/logging/logger.h"
#include "core/persistence/preference_keys.h"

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
    if (tag) {
        co_return co_await settings.setLocaleFromTag(*tag);
    }
    co_return co_await settings.useDeviceLocale();
}

QList<AppLocale> localesWithSimplePluralRule()
{
    static const QList<AppLocale> runtimeRuled { AppLocale::cs, AppLocale::de, AppLocale::en, AppLocale::es,
        AppLocale::fr, AppLocale::it, AppLocale::ru, AppLocale::sv };
    QList<AppLocale> locales;
    for (AppLocale locale : allAppLocales()) {
        if (!runtimeRuled.contains(locale)) {
            locales.append(locale);
        }
    }
    return locales;
}

QCoro::Task<void> registerPluralRules(LocaleSettings& settings)
{
    for (AppLocale locale : localesWithSimplePluralRule()) {
        co_await settings.setPluralRule(locale, simplePluralRule);
    }
}

} // namespace wendaro
