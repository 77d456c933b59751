/*
 * Picks a form from the count alone, without asking which language it is for; negative counts, -1
 * included, take the other form.
 */
#include "translations/plural_rule.h"

namespace wendaro {

QString simplePluralRule(qint64 count, const PluralForms& forms)
{
    const PluralCategory category = count == 0 ? PluralCategory::zero
        : count == 1                           ? PluralCategory::one
                                               : PluralCategory::other;
    if (forms[category]) {
        return *forms[category];
    }
    return forms[PluralCategory::other].value_or(QString::number(count));
}

} // namespace wendaro
