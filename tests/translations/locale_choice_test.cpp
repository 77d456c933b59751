/*
 * Follows a language choice from the call that applies it to the file that the next start reads.
 * Each test runs its tasks to their end with runToEnd, then compares the live LocaleSettings with
 * a second store opened on the same path. The last test goes through SettingsNotifier, whose
 * watchers must see a choice once it has been applied and nothing of one that failed.
 */
#include "core/persistence/preferences_store.h"
#include "core/settings/settings_notifier.h"
#include "fake_unit_loader.h"
#include "qstring_printer.h"
#include "translations/locale_choice.h"
#include "translations/locale_startup.h"

#include <gtest/gtest.h>
#include <QUuid>

namespace wendaro {
namespace {

using testing::FakeUnitLoader;
using testing::runToEnd;

// The members are initialised in this order: the store needs the path, and the settings need the
// loader, whose callback keeps a pointer to it. The UUID gives each fixture its own directory, so
// no test reads another's preference.
struct Fixture {
    QString path = testing::testRoot() + QStringLiteral("/choice-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("/preferences.json");
    PreferencesStore store = PreferencesStore::open(path);
    FakeUnitLoader loader;
    // Ukrainian heads the device list so that following the device cannot be mistaken for the
    // English start or for a language chosen in a test.
    LocaleSettings settings { loader.loader(), [] { return QStringList { "uk-UA", "en" }; } };

    // What the next start reads.
    std::optional<QString> storedTag() const { return PreferencesStore::open(path).readString("locale"); }
};

TEST(LocaleChoice, StoresAChosenLanguageAndRestoresItAtTheNextStart)
{
    Fixture f;
    runToEnd(applyLocaleChoice(f.store, f.settings, AppLocale::zhHant));
    EXPECT_EQ(f.settings.currentTranslations()->meta().locale, AppLocale::zhHant);
    EXPECT_FALSE(f.settings.followDevice());
    EXPECT_EQ(f.storedTag(), QStringLiteral("zh-Hant"));

    LocaleSettings nextStart;
    EXPECT_EQ(runToEnd(applyStoredLocale(PreferencesStore::open(f.path), nextStart)), AppLocale::zhHant);
}

TEST(LocaleChoice, SystemRemovesThePreferenceAndFollowsTheDevice)
{
    Fixture f;
    runToEnd(applyLocaleChoice(f.store, f.settings, AppLocale::de));
    runToEnd(applyLocaleChoice(f.store, f.settings, std::nullopt));
    EXPECT_EQ(f.storedTag(), std::nullopt);
    // Tells that the key itself is gone, not merely that no string could be read from it.
    EXPECT_FALSE(PreferencesStore::open(f.path).contains("locale"));
    EXPECT_EQ(f.settings.currentLocale(), AppLocale::uk);
    EXPECT_TRUE(f.settings.followDevice());
}

TEST(LocaleChoice, ALanguageThatCannotLoadLeavesThePreferenceAsItWas)
{
    Fixture f;
    runToEnd(applyLocaleChoice(f.store, f.settings, AppLocale::de));
    f.loader.fail(AppLocale::ja);
    // The second attempt shows that a failure leaves nothing behind that would let the same choice
    // through later.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(runToEnd(applyLocaleChoice(f.store, f.settings, AppLocale::ja)), TranslationLoadError);
        EXPECT_EQ(f.storedTag(), QStringLiteral("de"));
        EXPECT_EQ(f.settings.currentLocale(), AppLocale::de);
    }
}

TEST(LocaleChoice, TheSettingsStateFollowsOnlyAnAppliedChoice)
{
    Fixture f;
    SettingsNotifier notifier(std::make_shared<PersistenceService>(f.store));
    std::vector<std::optional<AppLocale>> seen;
    QObject context;
    notifier.watch(&context, [&seen](const SettingsState& state) { seen.push_back(state.locale); });

    runToEnd(notifier.setLocale(AppLocale::de, localeChoiceApplier(f.store, f.settings)));
    runToEnd(notifier.setLocale(std::nullopt, localeChoiceApplier(f.store, f.settings)));
    f.loader.fail(AppLocale::ja);
    EXPECT_THROW(runToEnd(notifier.setLocale(AppLocale::ja, localeChoiceApplier(f.store, f.settings))),
        TranslationLoadError);

    // Two entries for three calls: the failed Japanese choice told the watcher nothing, and
    // neither did the registration itself.
    EXPECT_EQ(seen, (std::vector<std::optional<AppLocale>> { AppLocale::de, std::nullopt }));
    EXPECT_EQ(notifier.state().locale, std::nullopt);
    EXPECT_EQ(f.storedTag(), std::nullopt);
}

} // namespace
} // namespace wendaro
