/*
 * Covers what happens to the language at application start: the stored tag or the device's
 * languages are applied, and then the plural rules are registered. Each case gets a new store and
 * new settings, because both keep state from one call to the next. Failing loads must not reach
 * the caller, since runToEnd would rethrow them and fail the test. The last test leaves the fake
 * loader out and compares finished texts in the shipped languages.
 */
#include "core/persistence/preferences_store.h"
#include "fake_unit_loader.h"
#include "qstring_printer.h"
#include "translations/locale_startup.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QUuid>

namespace wendaro {
namespace {

using testing::FakeUnitLoader;
using testing::runToEnd;

// The UUID gives each call its own directory, so a case without a stored tag really starts with
// none.
PreferencesStore freshStore()
{
    return PreferencesStore::open(testing::testRoot() + QStringLiteral("/startup-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("/preferences.json"));
}

TEST(LocaleStartup, AppliesTheStoredTagOrElseTheDeviceLanguages)
{
    struct Case {
        std::optional<QString> stored;
        QStringList device;
        AppLocale expected;
        bool followsDevice;
    };
    // Any stored text counts as a choice, even one that names no language: "klingon" gives English
    // and not the device's German, and following stays off. An empty device list also ends in
    // English, but with following on.
    const Case cases[] = {
        { QStringLiteral("zh-Hant"), { "de-DE" }, AppLocale::zhHant, false },
        { QStringLiteral("fr"), { "de-DE" }, AppLocale::fr, false },
        { QStringLiteral("klingon"), { "de-DE" }, AppLocale::en, false },
        { std::nullopt, { "de-DE", "en-US" }, AppLocale::de, true },
        { std::nullopt, {}, AppLocale::en, true },
    };
    for (const Case& c : cases) {
        PreferencesStore store = freshStore();
        if (c.stored) {
            // The write has to finish before applyStoredLocale reads the store below.
            runToEnd(store.writeString(QStringLiteral("locale"), *c.stored));
        }
        FakeUnitLoader loader;
        // Capturing the case by reference is sound because the settings end with this pass of the
        // loop, while the array outlives it.
        LocaleSettings settings(loader.loader(), [&c] { return c.device; });
        EXPECT_EQ(runToEnd(applyStoredLocale(store, settings)), c.expected)
            << c.stored.value_or("(none)").toStdString();
        EXPECT_EQ(settings.currentTranslations()->meta().locale, c.expected);
        EXPECT_EQ(settings.followDevice(), c.followsDevice);
    }
}

TEST(LocaleStartup, AStoredValueOfAnotherKindCountsAsNoChoice)
{
    PreferencesStore store = freshStore();
    // The key exists but holds a number, so the start must go on to the device's list and follow
    // it.
    runToEnd(store.writeInt(QStringLiteral("locale"), 7));
    LocaleSettings settings(LocaleSettings::compiledUnitLoader(), [] { return QStringList { "cs-CZ" }; });
    EXPECT_EQ(runToEnd(applyStoredLocale(store, settings)), AppLocale::cs);
    EXPECT_TRUE(settings.followDevice());
}

TEST(LocaleStartup, RegistersARuleForFourteenLanguagesInOrder)
{
    FakeUnitLoader loader;
    LocaleSettings settings(loader.loader());
    runToEnd(registerPluralRules(settings));

    const QList<AppLocale> expected { AppLocale::ar, AppLocale::el, AppLocale::fi, AppLocale::id,
        AppLocale::ja, AppLocale::ko, AppLocale::nl, AppLocale::pl, AppLocale::pt, AppLocale::ro,
        AppLocale::tr, AppLocale::uk, AppLocale::zhHans, AppLocale::zhHant };
    EXPECT_EQ(localesWithStartupPluralRule(), expected);
    // The order records each call to the loader, so a language asked for twice appears twice.
    // Keeping the first occurrence turns ar, el, ar into ar, el.
    std::vector<AppLocale> firstLoads;
    for (AppLocale locale : loader.order()) {
        if (std::find(firstLoads.begin(), firstLoads.end(), locale) == firstLoads.end()) {
            firstLoads.push_back(locale);
        }
    }
    // Equality also rules out extra loads: a language outside the list that went through the
    // loader would appear here.
    EXPECT_EQ(QList<AppLocale>(firstLoads.begin(), firstLoads.end()), expected);
    for (AppLocale locale : allAppLocales()) {
        const auto tree = settings.builtTree(locale);
        if (expected.contains(locale)) {
            ASSERT_NE(tree, nullptr) << localeTag(locale).toStdString();
            EXPECT_TRUE(tree->meta().pluralRule) << localeTag(locale).toStdString();
        } else if (tree) {
            // A tree may exist without a registered rule, as English does from the start; it must
            // then carry none.
            EXPECT_FALSE(tree->meta().pluralRule) << localeTag(locale).toStdString();
        }
    }
}

TEST(LocaleStartup, ALanguageThatCannotBeLoadedLeavesTheStartRunningInEnglish)
{
    struct Case {
        std::optional<QString> stored;
        QStringList device;
    };
    // Chosen in the preferences, and followed from the device.
    const Case cases[] = { { QStringLiteral("ja"), {} }, { std::nullopt, { "ja-JP" } } };
    for (const Case& c : cases) {
        PreferencesStore store = freshStore();
        if (c.stored) {
            runToEnd(store.writeString(QStringLiteral("locale"), *c.stored));
        }
        FakeUnitLoader loader;
        loader.fail(AppLocale::ja);
        LocaleSettings settings(loader.loader(), [&c] { return c.device; });
        // The load error stays inside applyStoredLocale, which answers the language that is really
        // current, whether Japanese came from the store or from the device.
        EXPECT_EQ(runToEnd(applyStoredLocale(store, settings)), AppLocale::en);
        EXPECT_EQ(settings.currentTranslations()->meta().locale, AppLocale::en);

        // The plural rules of every other language are still registered.
        runToEnd(registerPluralRules(settings));
        EXPECT_EQ(settings.builtTree(AppLocale::ja), nullptr);
        // Korean comes right after Japanese in the registration order and Traditional Chinese
        // comes last, so their trees show that the loop went on past the failure.
        ASSERT_NE(settings.builtTree(AppLocale::ko), nullptr);
        EXPECT_TRUE(settings.builtTree(AppLocale::ko)->meta().pluralRule);
        ASSERT_NE(settings.builtTree(AppLocale::zhHant), nullptr);
    }
}

// The shipped wording, with the rules the application registers at start-up.
TEST(LocaleStartup, ShippedPluralTextsFollowTheRegisteredRules)
{
    // Built without a fake loader, so the texts below are the compiled ones.
    LocaleSettings settings;
    runToEnd(registerPluralRules(settings));
    // Registration builds trees for its own languages but not for others tested here, such as
    // Russian or Czech. Loading first keeps builtTree from answering null for those.
    const auto tree = [&settings](AppLocale locale) {
        runToEnd(settings.ensureLoaded(locale));
        return settings.builtTree(locale);
    };
    // Each language's own categories, also for the languages start-up registers a rule for.
    EXPECT_EQ(tree(AppLocale::pl)->transfers().hoursRemaining(3), QStringLiteral("pozostały ~3 godz."));
    // 22 takes the form for few because it ends in 2 and is not 12; 5 takes the one for many, with
    // a different verb ending.
    EXPECT_EQ(tree(AppLocale::pl)->transfers().minutesRemaining(22), QStringLiteral("pozostały ~22 min"));
    EXPECT_EQ(tree(AppLocale::pl)->transfers().hoursRemaining(5), QStringLiteral("pozostało ~5 godz."));
    EXPECT_EQ(tree(AppLocale::pl)->transfers().hoursRemaining(1), QStringLiteral("pozostała ~1 godz."));
    EXPECT_EQ(tree(AppLocale::ar)->transfers().hoursRemaining(5), QStringLiteral("تبقى ~5 ساعات"));
    // In Arabic 3 to 10 share the few form and 11 begins the many form, so 10 and 11 test both
    // sides of the border.
    EXPECT_EQ(tree(AppLocale::ar)->transfers().secondsRemaining(10), QStringLiteral("تبقى ~10 ثوانٍ"));
    EXPECT_EQ(tree(AppLocale::ar)->transfers().minutesRemaining(11), QStringLiteral("تبقى ~11 دقيقة"));
    EXPECT_EQ(tree(AppLocale::uk)->transfers().minutesRemaining(21), QStringLiteral("залишилась ~21 хв"));
    EXPECT_EQ(tree(AppLocale::ro)->transfers().hoursRemaining(1), QStringLiteral("~1 h rămasă"));
    // Zero takes the plural in Romanian and Greek, but the singular in French, where 0 and 1 share
    // a form.
    EXPECT_EQ(tree(AppLocale::ro)->transfers().hoursRemaining(0), QStringLiteral("~0 h rămase"));
    EXPECT_EQ(tree(AppLocale::id)->transfers().hoursRemaining(5), QStringLiteral("~5 jam tersisa"));
    EXPECT_EQ(tree(AppLocale::ru)->transfers().hoursRemaining(21), QStringLiteral("остался ~21 ч"));
    EXPECT_EQ(tree(AppLocale::ru)->transfers().hoursRemaining(3), QStringLiteral("осталось ~3 ч"));
    EXPECT_EQ(tree(AppLocale::fr)->transfers().hoursRemaining(0), QStringLiteral("~0 h restante"));
    EXPECT_EQ(tree(AppLocale::cs)->transfers().hoursRemaining(3), QStringLiteral("Zbývá ~3 h"));
    EXPECT_EQ(tree(AppLocale::ar)->transfers().hoursRemaining(2), QStringLiteral("تبقى ~2 ساعة"));
    EXPECT_EQ(tree(AppLocale::el)->transfers().hoursRemaining(1), QStringLiteral("Απομένει ~1 ώρ."));
    EXPECT_EQ(tree(AppLocale::el)->transfers().hoursRemaining(0), QStringLiteral("Απομένουν ~0 ώρ."));
    // The place of the percent sign belongs to the translation: Turkish puts it before the number.
    EXPECT_EQ(tree(AppLocale::tr)->transfers().percent(50), QStringLiteral("%50"));
    // Korean names the total first. Arguments are placed by their number in the text, not by the
    // order in which they appear, so 2 and 5 change places.
    EXPECT_EQ(
        tree(AppLocale::ko)->transfers().receivingFiles(2, 5), QStringLiteral("5개 중 2개 파일 수신 중"));
    for (AppLocale locale : allAppLocales()) {
        EXPECT_EQ(tree(locale)->appName(), QStringLiteral("Wendaro"));
        EXPECT_FALSE(tree(locale)->languageName().isEmpty()) << localeTag(locale).toStdString();
    }
}

} // namespace
} // namespace wendaro
