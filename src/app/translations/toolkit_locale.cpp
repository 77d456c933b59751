/*
 * Builds the toolkit's locale from an interface language's language code and optional script,
 * leaving the territory open; the list applies this to each interface language in turn.
 */
#include "translations/toolkit_locale.h"

namespace wendaro {

QLocale toolkitLocale(AppLocale locale)
{
    const std::optional<QString> script = scriptCode(locale);
    return QLocale(QLocale::codeToLanguage(languageCode(locale)),
        script ? QLocale::codeToScript(*script) : QLocale::AnyScript, QLocale::AnyTerritory);
}

QList<QLocale> supportedLocales()
{
    QList<QLocale> locales;
    for (AppLocale locale : allAppLocales()) {
        locales.append(toolkitLocale(locale));
    }
    return locales;
}

} // namespace wendaro
