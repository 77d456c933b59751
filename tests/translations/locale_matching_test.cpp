/*
 * Pins down, by tables of examples, how language tags become one of the served languages. Stored
 * tags, separate language parts and the device's ordered list each have their own entry point, and
 * English is the answer when nothing fits.
 */
#include "qstring_printer.h"
#include "translations/locale_matching.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

TEST(LocaleMatching, ParsesStoredTags)
{
    // Hyphen and underscore both separate the parts, but letter case counts: "de" is German, while
    // "de-de" with its small region falls to English as a whole.
    const std::pair<QString, AppLocale> cases[] = {
        { "zh-Hant", AppLocale::zhHant },
        { "zh_Hant", AppLocale::zhHant },
        { "zh-Hant-TW", AppLocale::zhHant },
        { "zh-Hans", AppLocale::zhHans },
        { "zh", AppLocale::zhHans },
        { "zh-CN", AppLocale::zhHans },
        // Without a script the tie between the two Chinese values goes to the earlier one.
        { "zh-TW", AppLocale::zhHans },
        { "pt-BR", AppLocale::pt },
        { "de", AppLocale::de },
        { "uk", AppLocale::uk },
        { "sv_SE", AppLocale::sv },
        { "es-419", AppLocale::es },
        { "xx", AppLocale::en },
        { "EN", AppLocale::en },
        { "de-de", AppLocale::en },
        { "[de]", AppLocale::en },
        { "", AppLocale::en },
    };
    for (const auto& [tag, expected] : cases) {
        EXPECT_EQ(parseLocaleTag(tag), expected) << tag.toStdString();
    }
}

TEST(LocaleMatching, ScoresLanguageScriptAndCountry)
{
    EXPECT_EQ(matchLocale("zh"), AppLocale::zhHans);
    // The script decides between the two Chinese values; without it, as above, the earlier one
    // wins.
    EXPECT_EQ(matchLocale("zh", QStringLiteral("Hant")), AppLocale::zhHant);
    // A country that no served language names does not spoil the match on the language.
    EXPECT_EQ(matchLocale("de", std::nullopt, QStringLiteral("AT")), AppLocale::de);
    EXPECT_EQ(matchLocale("he"), AppLocale::en);
}

TEST(LocaleMatching, PicksTheFirstServedDeviceLanguage)
{
    // The list is walked in order: "he-IL" is not served, so "ru-RU" decides. In "en-US", "de"
    // English is a real match and ends the walk, so German is not reached. A script that is
    // written out beats the region, as "zh-Hant-CN" shows.
    const std::pair<QStringList, AppLocale> cases[] = {
        { { "fr-CA", "de" }, AppLocale::fr },
        { { "en-US", "de" }, AppLocale::en },
        { { "xx", "de" }, AppLocale::de },
        { { "he-IL", "ru-RU" }, AppLocale::ru },
        { {}, AppLocale::en },
        // The device's tags carry no script: it is taken from the language and region.
        { { "zh-TW" }, AppLocale::zhHant },
        { { "zh-HK", "en" }, AppLocale::zhHant },
        { { "zh-CN" }, AppLocale::zhHans },
        { { "zh" }, AppLocale::zhHans },
        { { "zh-Hant-CN" }, AppLocale::zhHant },
        { { "sr-Latn-RS", "pl-PL" }, AppLocale::pl },
    };
    for (const auto& [preferred, expected] : cases) {
        EXPECT_EQ(deviceLocale(preferred), expected) << preferred.join(' ').toStdString();
    }
}

} // namespace
} // namespace wendaro
