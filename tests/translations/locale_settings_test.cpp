/*
 * Checks how LocaleSettings loads languages on demand and which one it makes current. An explicit
 * switch and the device's language list can both change the current language, but the list counts
 * only while the device is followed. Loads go through the FakeUnitLoader and suspend even when
 * they are not held, so the tests must run the event loop before they look at the outcome. The
 * last test covers the mapping to QLocale.
 */
#include "fake_unit_loader.h"
#include "qstring_printer.h"
#include "translations/locale_settings.h"
#include "translations/toolkit_locale.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace wendaro {
namespace {

using testing::FakeUnitLoader;
using testing::runToEnd;

// The settings come last because both callbacks point back into this object: one to the loader,
// the other to the list. The list is read at the time of the call, not copied at construction.
struct Fixture {
    FakeUnitLoader loader;
    QStringList preferred { QStringLiteral("de-DE") };
    LocaleSettings settings { loader.loader(), [this] { return preferred; } };
};

TEST(LocaleSettings, StartsInEnglishWithOnlyEnglishBuilt)
{
    Fixture f;
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::en);
    EXPECT_EQ(f.settings.currentTranslations()->meta().locale, AppLocale::en);
    EXPECT_FALSE(f.settings.followDevice());
    for (AppLocale locale : allAppLocales()) {
        // Compares both ways: English must have a tree and the other languages must not.
        EXPECT_EQ(f.settings.builtTree(locale) != nullptr, locale == AppLocale::en)
            << localeTag(locale).toStdString();
    }
    // Nothing here waits for the loader, so a language whose unit has not arrived makes the
    // synchronous build throw.
    EXPECT_THROW(f.settings.buildTranslationsSync(AppLocale::de), TranslationLoadError);
}

TEST(LocaleSettings, SwitchingStopsFollowingTheDevice)
{
    Fixture f;
    EXPECT_EQ(runToEnd(f.settings.useDeviceLocale()), AppLocale::de);
    EXPECT_TRUE(f.settings.followDevice());

    // This call hands back no task to wait for, so the test spins until the switch shows.
    f.settings.handlePreferredLanguagesChanged({ QStringLiteral("fr-FR") });
    ASSERT_TRUE(testing::spinUntil([&] { return f.settings.currentLocale() == AppLocale::fr; }));
    EXPECT_TRUE(f.settings.followDevice());

    EXPECT_EQ(runToEnd(f.settings.switchLocale(AppLocale::el)), AppLocale::el);
    EXPECT_FALSE(f.settings.followDevice());
    EXPECT_EQ(f.settings.currentTranslations()->meta().locale, AppLocale::el);
    f.settings.handlePreferredLanguagesChanged({ QStringLiteral("cs-CZ") });
    // Gives a wrongly started switch the chance to run, so that the check below would notice it.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::el);

    EXPECT_EQ(runToEnd(f.settings.setLocaleFromTag(QStringLiteral("es-MX"))), AppLocale::es);
    EXPECT_FALSE(f.settings.followDevice());
}

TEST(LocaleSettings, ConcurrentRequestsShareOneLoad)
{
    Fixture f;
    f.loader.hold(AppLocale::fr);
    bool firstDone = false;
    bool secondDone = false;
    // Flags instead of runToEnd: the load cannot finish before the release below, so waiting for
    // it here would run into the timeout and abort.
    auto first = f.settings.ensureLoaded(AppLocale::fr).then([&] { firstDone = true; });
    auto second = f.settings.switchLocale(AppLocale::fr).then([&] { secondDone = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.settings.isLoading(AppLocale::fr));
    // The second request waits for the tree instead of making French current without one.
    EXPECT_FALSE(secondDone);
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::en);

    f.loader.release(AppLocale::fr);
    ASSERT_TRUE(testing::spinUntil([&] { return firstDone && secondDone; }));
    // Two requests but one call: the second joined the load that the first had started.
    EXPECT_EQ(f.loader.calls(AppLocale::fr), 1);
    EXPECT_EQ(f.settings.currentTranslations()->meta().locale, AppLocale::fr);
    EXPECT_FALSE(f.settings.isLoading(AppLocale::fr));
}

TEST(LocaleSettings, AFailedLoadChangesNothingAndIsTriedAgain)
{
    Fixture f;
    runToEnd(f.settings.switchLocale(AppLocale::de));
    f.loader.fail(AppLocale::cs);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_THROW(runToEnd(f.settings.switchLocale(AppLocale::cs)), TranslationLoadError);
        // The count grows with each attempt, 1 and then 2, so a failure is not remembered and the
        // loader is asked again.
        EXPECT_EQ(f.loader.calls(AppLocale::cs), attempt);
        EXPECT_FALSE(f.settings.isLoading(AppLocale::cs));
        EXPECT_EQ(f.settings.builtTree(AppLocale::cs), nullptr);
        EXPECT_EQ(f.settings.currentLocale(), AppLocale::de);
        EXPECT_EQ(f.settings.currentTranslations()->meta().locale, AppLocale::de);
    }
}

TEST(LocaleSettings, LoadingEveryLanguageStopsAtAFailure)
{
    Fixture f;
    f.loader.fail(AppLocale::el);
    EXPECT_THROW(runToEnd(f.settings.loadAllTranslations()), TranslationLoadError);
    // Languages load in the order German, Greek, Spanish here: what came before the failure stays
    // built, what comes after it is not reached.
    EXPECT_NE(f.settings.builtTree(AppLocale::de), nullptr);
    EXPECT_EQ(f.settings.builtTree(AppLocale::el), nullptr);
    EXPECT_EQ(f.settings.builtTree(AppLocale::es), nullptr);
}

TEST(LocaleSettings, APluralRuleReplacesTheTree)
{
    Fixture f;
    runToEnd(f.settings.switchLocale(AppLocale::de));
    const auto before = f.settings.currentTranslations();
    // Created after the switch to German, so the one signal counted below comes from the new rule.
    QSignalSpy replaced(&f.settings, &LocaleSettings::treeChanged);

    runToEnd(f.settings.setPluralRule(
        AppLocale::de, [](qint64, const PluralForms&) { return QStringLiteral("x"); }));
    EXPECT_EQ(replaced.count(), 1);
    const auto after = f.settings.currentTranslations();
    // The rule is not written into the existing tree; a new tree takes its place, and holders of
    // the old one keep consistent texts.
    EXPECT_NE(after, before);
    EXPECT_EQ(after->transfers().hoursRemaining(2), QStringLiteral("x"));
    // A tree handed out before keeps its own rule.
    EXPECT_NE(before->transfers().hoursRemaining(2), QStringLiteral("x"));
}

TEST(LocaleSettings, SupportsTheInterfaceLanguagesAsToolkitLocales)
{
    const QList<QLocale> locales = supportedLocales();
    ASSERT_EQ(locales.size(), 22);
    EXPECT_EQ(locales.first().language(), QLocale::English);
    EXPECT_EQ(locales[20].language(), QLocale::Chinese);
    // Both Chinese entries have the same language, so the script is what tells them apart. The
    // positions follow the order of the served languages, with English first.
    EXPECT_EQ(locales[20].script(), QLocale::SimplifiedHanScript);
    EXPECT_EQ(locales[21].script(), QLocale::TraditionalHanScript);
    EXPECT_EQ(toolkitLocale(AppLocale::ar).textDirection(), Qt::RightToLeft);
}

} // namespace
} // namespace wendaro
