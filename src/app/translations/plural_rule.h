#pragma once

#include "translations/text_definition.h"

#include <array>
#include <functional>
#include <optional>
#include <QString>

namespace wendaro {

// The forms of one plural text with the count already inserted, by category.
struct PluralForms {
    std::array<std::optional<QString>, kPluralCategoryCount> byCategory;

    const std::optional<QString>& operator[](PluralCategory category) const
    {
        return byCategory[int(category)];
    }
    std::optional<QString>& operator[](PluralCategory category) { return byCategory[int(category)]; }
};

// Chooses the text of a plural text for a count. Every plural text gives at least `other`.
using PluralRule = std::function<QString(qint64 count, const PluralForms& forms)>;

// 0 takes the zero form, 1 the one form, anything else other; a missing form falls back to
// other, and when other is missing too the answer is the count itself. Registered at start-up
// for the languages whose grammar the interface does not distinguish further.
QString simplePluralRule(qint64 count, const PluralForms& forms);

} // namespace wendaro
