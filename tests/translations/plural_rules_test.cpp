/*
 * Shows which plural form a language tree chooses for a count. The first test builds small
 * language units whose forms begin with the name of their category, so a result such as "few 3"
 * reveals the choice and the inserted number at once. The others call simplePluralRule directly,
 * or use a unit without texts to see how inherited English wording is treated. Trees are built
 * with or without an explicit rule, since that decides who picks the form.
 */
#include "qstring_printer.h"
#include "translations/language_translations.h"
#include "translations/plural_rule.h"

#include <gtest/gtest.h>
#include <vector>

namespace wendaro {
namespace {

// A language unit whose hoursRemaining gives the named forms, each labelled with its
// category, so that a test sees which form a rule chose.
class LabelledPlural {
public:
    // Wires up one text definition by hand. Categories left out of the list get no form, which
    // lets a test see what a rule falls back to.
    LabelledPlural(AppLocale locale, QString languageCode, std::vector<PluralCategory> categories)
        : m_languageCode(std::move(languageCode))
        , m_texts(textCount(), nullptr)
    {
        // Indexed by the numeric value of the category, so the labels must stay in the order of
        // the enumerators.
        static const QStringView labels[] = { u"zero ", u"one ", u"two ", u"few ", u"many ", u"other " };
        for (PluralCategory category : categories) {
            const int index = int(category);
            // A form has two pieces: the fixed label, marked by -1, and then argument 0, which is
            // the count. For few and the count 3 they give "few 3".
            m_pieces[index][0] = { labels[index], -1 };
            m_pieces[index][1] = { {}, 0 };
            m_definition.forms[index] = { m_pieces[index], 2, true };
        }
        m_definition.kind = TextKind::plural;
        // The other entries stay null, so this unit defines hoursRemaining alone. The lookup must
        // know the key, as its result is dereferenced unchecked.
        m_texts[int(*TranslationLookup::textIdOf(u"transfers.hoursRemaining"))] = &m_definition;
        m_unit = { locale, m_languageCode, m_texts.data(), {} };
    }
    // The definition points into m_pieces and the unit into m_texts, so a copy would still point
    // into the object it came from. Declaring this also keeps the compiler from adding a move.
    LabelledPlural(const LabelledPlural&) = delete;

    const LanguageUnit& unit() const { return m_unit; }

private:
    QString m_languageCode;
    TextPiece m_pieces[kPluralCategoryCount][2];
    TextDefinition m_definition;
    std::vector<const TextDefinition*> m_texts;
    LanguageUnit m_unit;
};

using C = PluralCategory;
const std::vector<C> kAllSix { C::zero, C::one, C::two, C::few, C::many, C::other };
const std::vector<C> kSlavic { C::one, C::few, C::many, C::other };

struct Case {
    const char* language;
    bool simpleRule;
    std::vector<C> forms;
    // Pairs of a count and the whole text expected for it, label included.
    std::vector<std::pair<qint64, const char*>> expected;
};

TEST(PluralRules, ChooseTheFormOfTheirLanguage)
{
    // The counts sit at the borders of each language's rules. In Russian 21 is one but 11 is many;
    // in Arabic 103 is few because its last two digits are 03; in Romanian 101 is still few while
    // 120 is other.
    const Case cases[] = {
        // The runtime's rules, from the language's own definitions.
        { "ru", false, kSlavic,
            { { 1, "one 1" }, { 21, "one 21" }, { 11, "many 11" }, { 3, "few 3" }, { 22, "few 22" },
                { 12, "many 12" }, { 5, "many 5" }, { 111, "many 111" }, { 0, "many 0" } } },
        { "cs", false, kSlavic,
            { { 1, "one 1" }, { 3, "few 3" }, { 4, "few 4" }, { 5, "other 5" }, { 0, "other 0" } } },
        { "fr", false, { C::one, C::many, C::other },
            { { 0, "one 0" }, { 1, "one 1" }, { 2, "other 2" }, { 1000000, "many 1000000" },
                { 1000001, "other 1000001" } } },
        { "de", false, { C::one, C::other }, { { 0, "other 0" }, { 1, "one 1" }, { 2, "other 2" } } },
        // An explicit zero form wins for 0 under every rule.
        { "ru", false, { C::zero, C::one, C::few, C::many, C::other },
            { { 0, "zero 0" }, { 10, "many 10" } } },
        // Every language by its own categories, the ones start-up registers included.
        { "pl", false, kSlavic,
            { { 1, "one 1" }, { 3, "few 3" }, { 22, "few 22" }, { 12, "many 12" }, { 5, "many 5" },
                { 0, "many 0" } } },
        { "uk", false, kSlavic, { { 21, "one 21" }, { 4, "few 4" }, { 11, "many 11" } } },
        { "ar", false, kAllSix,
            { { 0, "zero 0" }, { 1, "one 1" }, { 2, "two 2" }, { 3, "few 3" }, { 10, "few 10" },
                { 11, "many 11" }, { 99, "many 99" }, { 100, "other 100" }, { 103, "few 103" } } },
        { "ro", false, { C::one, C::few, C::other },
            { { 1, "one 1" }, { 0, "few 0" }, { 19, "few 19" }, { 20, "other 20" }, { 101, "few 101" },
                { 120, "other 120" } } },
        { "pt", false, { C::one, C::many, C::other },
            { { 0, "one 0" }, { 1, "one 1" }, { 2, "other 2" }, { 1000000, "many 1000000" } } },
        { "zh", false, { C::other }, { { 0, "other 0" }, { 1, "other 1" } } },
        // simplePluralRule, for a code the runtime has no rules for, knows zero, one and other only.
        { "pl", true, kSlavic,
            { { 1, "one 1" }, { 3, "other 3" }, { 5, "other 5" }, { 22, "other 22" }, { 0, "other 0" } } },
        { "ar", true, kAllSix,
            { { 0, "zero 0" }, { 1, "one 1" }, { 2, "other 2" }, { 3, "other 3" }, { 11, "other 11" } } },
        { "ja", true, { C::other }, { { 0, "other 0" }, { 1, "other 1" } } },
    };
    for (const Case& c : cases) {
        // The locale is German in all cases and only the language code varies, so the results show
        // that the code selects the categories.
        const LabelledPlural fixture(AppLocale::de, QString::fromLatin1(c.language), c.forms);
        // Without a rule the tree chooses by the language code; with one, the rule decides
        // whatever the code says.
        const LanguageTranslations tree(
            fixture.unit(), c.simpleRule ? std::optional<PluralRule>(simplePluralRule) : std::nullopt);
        for (const auto& [count, text] : c.expected) {
            EXPECT_EQ(tree.transfers().hoursRemaining(count), QString::fromUtf8(text))
                << c.language << (c.simpleRule ? " (simple rule)" : "") << " for " << count;
        }
    }
}

TEST(PluralRules, SimpleRuleFallsBackToOtherThenToTheCount)
{
    PluralForms forms;
    forms[C::few] = QStringLiteral("few");
    // Neither one nor other has a text, and the few form is not used as a substitute, so the bare
    // count is the answer.
    EXPECT_EQ(simplePluralRule(1, forms), QStringLiteral("1"));
    EXPECT_EQ(simplePluralRule(0, forms), QStringLiteral("0"));
    forms[C::other] = QStringLiteral("other");
    EXPECT_EQ(simplePluralRule(1, forms), QStringLiteral("other"));
    // The few form is there, but this rule does not look at it, even for 3.
    EXPECT_EQ(simplePluralRule(3, forms), QStringLiteral("other"));
}

TEST(PluralRules, InheritedEnglishTextsUseEnglishRulesOrTheTreesRule)
{
    // A Polish tree that leaves hoursRemaining to English.
    std::vector<const TextDefinition*> none(textCount(), nullptr);
    // All entries are null, so each text comes from English although the unit's code is Polish.
    const LanguageUnit unit { AppLocale::pl, u"pl", none.data(), {} };

    const LanguageTranslations runtime(unit);
    // Polish would want the few form for 3, which the English text need not have; English rules
    // give the plain wording.
    EXPECT_EQ(runtime.transfers().hoursRemaining(3), QStringLiteral("~3h remaining"));
    // The rule takes the one form although the count is 3 and adds the count after a bar, which
    // makes its work visible. The result below shows that the forms reach a rule with the number
    // already filled in.
    const LanguageTranslations ruled(unit, [](qint64 count, const PluralForms& forms) {
        return forms[C::one].value_or(QString()) + QLatin1Char('|') + QString::number(count);
    });
    EXPECT_EQ(ruled.transfers().hoursRemaining(3), QStringLiteral("~3h remaining|3"));
}

} // namespace
} // namespace wendaro
