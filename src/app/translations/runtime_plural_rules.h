#pragma once

#include "translations/plural_rule.h"

#include <QStringView>

namespace wendaro {

// The plural rule of the translation runtime for a language code ("en", "cs", "zh"): the
// category comes from ICU's cardinal rules for the language; an explicit zero form, when a
// text gives one, is taken for 0 in every language. A category whose form the text lacks
// falls back to other.
PluralCategory runtimePluralCategory(QStringView languageCode, qint64 count);
QString resolveWithRuntimeRule(QStringView languageCode, qint64 count, const PluralForms& forms);

// The same choice as a rule that a tree can carry.
PluralRule runtimePluralRule(QString languageCode);

} // namespace wendaro
