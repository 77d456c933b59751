#pragma once

#include "core/settings/app_locale.h"

#include <optional>
#include <QString>
#include <QStringList>

namespace wendaro {

// The interface language that best fits a language, script and country: 4 points for the
// language, 3 more when a given script also agrees, 1 when script and country both agree
// (absent counts as agreeing with absent). The earlier value wins a tie; a best score
// below 2 gives English.
AppLocale matchLocale(const QString& languageCode, const std::optional<QString>& scriptCode = std::nullopt,
    const std::optional<QString>& countryCode = std::nullopt);

// A stored tag such as "de", "zh-Hant" or "pt_BR" (case-sensitive); English when it does not
// have the form of a tag or no interface language has its language.
AppLocale parseLocaleTag(const QString& tag);

// The first of the device's preferred languages (in their order) that an interface language
// serves; an English preference stops the search. English when none fits. A preference
// without a script gets the one its language implies, so that zh-TW reaches Traditional
// Chinese.
AppLocale deviceLocale(const QStringList& preferredLanguages);

// The device's preferred languages, most preferred first.
QStringList systemPreferredLanguages();

} // namespace wendaro
