#pragma once

#include "core/records/enum_names.h"

#include <optional>
#include <QList>
#include <QLocale>
#include <QString>

namespace wendaro {

// The 22 interface languages, in declaration order.
WENDARO_ENUM(
    AppLocale, en, ar, cs, de, el, es, fi, fr, id, it, ja, ko, nl, pl, pt, ro, ru, sv, tr, uk, zhHans, zhHant)

QList<AppLocale> allAppLocales();

// Language code ("zh" for both Chinese values).
QString languageCode(AppLocale locale);
// Script code: "Hans" / "Hant" for the Chinese values, none for the others.
std::optional<QString> scriptCode(AppLocale locale);

// The stored language tag: the language code, then "-" and the script code when present:
// en, de, zh-Hans, zh-Hant.
QString localeTag(AppLocale locale);
// Exact (case-sensitive) match of a stored tag against the 22 tags.
std::optional<AppLocale> appLocaleFromTag(const QString& tag);

} // namespace wendaro
