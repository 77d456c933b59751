/*
 * Turns a count into a wording by asking ICU for the cardinal category of a language and then
 * taking the matching form. The rule object of each language code is built once and kept in a
 * cache that the category query and the form choice share. When ICU gives no rule, both fall back
 * to the plain split into 0, 1 and the rest.
 */
#include "translations/runtime_plural_rules.h"

#include "core/logging/logger.h"

#include <memory>
#include <QHash>
#include <QString>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>
#include <utility>

namespace wendaro {

namespace {

PluralCategory categoryFromKeyword(const icu::UnicodeString& keyword)
{
    // Must stay in PluralCategory order, because the index of the matching keyword is cast
    // straight to the category.
    static const std::array<icu::UnicodeString, kPluralCategoryCount> keywords { icu::UnicodeString(u"zero"),
        icu::UnicodeString(u"one"), icu::UnicodeString(u"two"), icu::UnicodeString(u"few"),
        icu::UnicodeString(u"many"), icu::UnicodeString(u"other") };
    for (int index = 0; index < kPluralCategoryCount; ++index) {
        if (keyword == keywords[index]) {
            return PluralCategory(index);
        }
    }
    return PluralCategory::other;
}

// Null when ICU has no rules for the code; the answer is then made with simplePluralRule.
const icu::PluralRules* rulesFor(QStringView languageCode)
{
    static QHash<QString, std::shared_ptr<icu::PluralRules>> cache;
    const QString code = languageCode.toString();
    if (auto found = cache.constFind(code); found != cache.constEnd()) {
        return found->get();
    }
    UErrorCode status = U_ZERO_ERROR;
    std::shared_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale(code.toLatin1().constData()), status));
    if (U_FAILURE(status)) {
        Logger("Translations")
            .warning(QStringLiteral("No plural rule for the language \"%1\"").arg(code),
                QString::fromLatin1(u_errorName(status)));
        rules.reset();
    }
    // A failed lookup is stored as null too, so its warning is logged once per code. Entries are
    // never removed, which keeps the returned raw pointer valid.
    cache.insert(code, rules);
    return rules.get();
}

} // namespace

PluralCategory runtimePluralCategory(QStringView languageCode, qint64 count)
{
    const icu::PluralRules* rules = rulesFor(languageCode);
    if (!rules) {
        return count == 0 ? PluralCategory::zero : count == 1 ? PluralCategory::one : PluralCategory::other;
    }
    return categoryFromKeyword(rules->select(double(count)));
}

QString resolveWithRuntimeRule(QStringView languageCode, qint64 count, const PluralForms& forms)
{
    if (!rulesFor(languageCode)) {
        return simplePluralRule(count, forms);
    }
    // Has to come before the ICU category: English rules put 0 under other, so a text with its own
    // zero form would otherwise never show it.
    if (count == 0 && forms[PluralCategory::zero]) {
        return *forms[PluralCategory::zero];
    }
    const PluralCategory category = runtimePluralCategory(languageCode, count);
    if (forms[category]) {
        return *forms[category];
    }
    return forms[PluralCategory::other].value_or(QString::number(count));
}

PluralRule runtimePluralRule(QString languageCode)
{
    return [languageCode = std::move(languageCode)](qint64 count, const PluralForms& forms) {
        return resolveWithRuntimeRule(languageCode, count, forms);
    };
}

} // namespace wendaro
