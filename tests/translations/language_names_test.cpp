/*
 * Checks when each language's own name can be read and what happens when the page that asked for
 * the names goes away. Both tests run a real LocaleSettings over a FakeUnitLoader and keep the
 * task from loadLanguageNames in a local while spinUntil drives the event loop. The callback
 * stands for the page's rebuild, so its count tells whether and how often the page would be
 * redrawn.
 */
#include "fake_unit_loader.h"
#include "qstring_printer.h"
#include "translations/language_names.h"

#include <gtest/gtest.h>
#include <memory>

namespace wendaro {
namespace {

using testing::FakeUnitLoader;

TEST(LanguageNames, AreListedOnceEveryLanguageIsLoaded)
{
    FakeUnitLoader loader;
    LocaleSettings settings(loader.loader());
    EXPECT_EQ(localeDisplayName(settings, AppLocale::en), QStringLiteral("English"));
    // An unloaded language answers an empty name, not its English one.
    EXPECT_EQ(localeDisplayName(settings, AppLocale::de), QString());

    QObject page;
    int rebuilt = 0;
    auto loading = loadLanguageNames(settings, &page, [&rebuilt] { ++rebuilt; });
    ASSERT_TRUE(testing::spinUntil([&] { return rebuilt == 1; }));

    const QStringList names { "English", "العربية", "Čeština", "Deutsch", "Ελληνικά", "Español", "Suomi",
        "Français", "Bahasa Indonesia", "Italiano", "日本語", "한국어", "Nederlands", "Polski", "Português",
        "Română", "Русский", "Svenska", "Türkçe", "Українська", "简体中文", "繁體中文" };
    QStringList shown;
    for (AppLocale locale : allAppLocales()) {
        shown.append(localeDisplayName(settings, locale));
    }
    EXPECT_EQ(shown, names);
    // The names are each language's own, whatever language is current.
    EXPECT_EQ(settings.currentLocale(), AppLocale::en);
}

TEST(LanguageNames, AClosedPageIsNotRebuilt)
{
    FakeUnitLoader loader;
    loader.fail(AppLocale::cs);
    LocaleSettings settings(loader.loader());
    auto page = std::make_unique<QObject>();
    int rebuilt = 0;
    auto loading = loadLanguageNames(settings, page.get(), [&rebuilt] { ++rebuilt; });
    // The load is suspended in the fake loader's zero timer here, so the page goes before its
    // callback could run. Loading itself goes on: Arabic still arrives and Czech is still
    // requested.
    page.reset();
    ASSERT_TRUE(testing::spinUntil([&] { return loader.calls(AppLocale::cs) == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilt, 0);
    // The failing language stopped the loading; those before it have their names.
    EXPECT_EQ(localeDisplayName(settings, AppLocale::ar), QStringLiteral("العربية"));
    // German comes after Czech in the loading order, so the failure keeps it from being loaded.
    EXPECT_EQ(localeDisplayName(settings, AppLocale::de), QString());
}

} // namespace
} // namespace wendaro
