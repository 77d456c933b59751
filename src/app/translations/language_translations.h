#pragma once

#include "translations/generated/translation_tree.h"

namespace wendaro {

// The tree of a language other than English, over that language's loaded unit. Its sections
// answer the language's wording where the unit defines a text and the English wording
// otherwise; its `meta` is the language's own.
class LanguageTranslations final : public Translations {
public:
    explicit LanguageTranslations(const LanguageUnit& unit,
        std::optional<PluralRule> pluralRule = std::nullopt, TranslationOverrides overrides = {})
        : Translations(TranslationMeta { unit.locale, std::move(overrides), std::move(pluralRule) }, unit)
    {
    }
};

} // namespace wendaro
