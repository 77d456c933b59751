/*
 * Turns interface languages into stored tags and back. The lookup rebuilds the tag of one value
 * after another and compares, so both directions follow the same rule.
 */
#include "core/settings/app_locale.h"

namespace wendaro {

QList<AppLocale> allAppLocales()
{
    QList<AppLocale> locales;
    // The cast needs the enum values to run from 0 without gaps, in step with their names.
    for (int i = 0; i < enumValueNames(AppLocale {}).size(); ++i) {
        locales.append(AppLocale(i));
    }
    return locales;
}

QString languageCode(AppLocale locale)
{
    if (locale == AppLocale::zhHans || locale == AppLocale::zhHant) {
        return QStringLiteral("zh");
    }
    return enumName(locale);
}

std::optional<QString> scriptCode(AppLocale locale)
{
    if (locale == AppLocale::zhHans) {
        return QStringLiteral("Hans");
    }
    if (locale == AppLocale::zhHant) {
        return QStringLiteral("Hant");
    }
    return std::nullopt;
}

QString localeTag(AppLocale locale)
{
    const std::optional<QString> script = scriptCode(locale);
    return script ? languageCode(locale) + QLatin1Char('-') + *script : languageCode(locale);
}

std::optional<AppLocale> appLocaleFromTag(const QString& tag)
{
    // A bare "zh" matches nothing, because both Chinese values carry a script in their tag.
    for (AppLocale locale : allAppLocales()) {
        if (localeTag(locale) == tag) {
            return locale;
        }
    }
    return std::nullopt;
}

} // namespace wendaro
