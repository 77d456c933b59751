#pragma once

#include "core/settings/app_locale.h"
#include "translations/plural_rule.h"

#include <optional>
#include <QHash>
#include <QString>

namespace wendaro {

// Replacement texts by key path. Nothing in the application creates any; a tree rebuilt with
// a plural rule carries over the overrides of the tree it replaces.
using TranslationOverrides = QHash<QString, QString>;

// Fixed when a tree is constructed.
struct TranslationMeta {
    AppLocale locale = AppLocale::en;
    TranslationOverrides overrides;
    // When set, every plural text of the tree uses it, inherited English ones included;
    // otherwise each uses the runtime's rule for the language of its own definition.
    std::optional<PluralRule> pluralRule;
};

} // namespace wendaro
