/*
 * Checks how the interface follows the chosen language: a provider watches a LocaleSettings and
 * passes the texts on through a Qt property, the parent chain of objects and application-wide
 * state. A test switches the settings, then spins the event loop until the provider shows the
 * change, and reads the texts after that. FakeUnitLoader stands between settings and language
 * data, which lets a test hold a language back. Translators and layout direction belong to the
 * whole application, so tests that would leave another language behind switch back to English.
 */
#include "fake_unit_loader.h"
#include "qstring_printer.h"
#include "translations/translation_provider.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QSignalSpy>

namespace wendaro {
namespace {

using testing::FakeUnitLoader;
using testing::runToEnd;

TEST(TranslationProvider, RebindsItsTextsWhenTheLanguageChanges)
{
    FakeUnitLoader loader;
    LocaleSettings settings(loader.loader());
    TranslationProvider provider(settings);
    const QMetaProperty scope
        = provider.metaObject()->property(provider.metaObject()->indexOfProperty("scope"));
    // Asserted first, because the spy below needs a valid signal to count.
    ASSERT_TRUE(scope.hasNotifySignal());
    QSignalSpy notified(&provider, scope.notifySignal());
    // What a view's binding does: read through the property, again after each notification.
    const auto read = [&] {
        return scope.read(&provider).value<TranslationScope*>()->text(QStringLiteral("common.cancel"));
    };
    EXPECT_EQ(read(), QStringLiteral("Cancel"));

    runToEnd(settings.switchLocale(AppLocale::de));
    // The count is cumulative: one after the German switch, two after the Arabic one, so a switch
    // has to notify exactly once.
    ASSERT_TRUE(testing::spinUntil([&] { return notified.count() == 1; }));
    EXPECT_EQ(read(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(provider.localeTag(), QStringLiteral("de"));
    // A default-constructed QLocale reflects the application's default locale, so this shows that
    // the switch changed that too.
    EXPECT_EQ(QLocale().language(), QLocale::German);

    runToEnd(settings.switchLocale(AppLocale::ar));
    ASSERT_TRUE(testing::spinUntil([&] { return notified.count() == 2; }));
    EXPECT_EQ(provider.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(provider.scope()->languageName(), QStringLiteral("العربية"));
}

// The toolkit's own dialogs (file and folder choosers, their standard buttons) speak the
// interface language and read in its direction.
TEST(TranslationProvider, GivesTheToolkitItsTextsAndDirectionInTheLanguageInUse)
{
    FakeUnitLoader loader;
    LocaleSettings settings(loader.loader());
    TranslationProvider provider(settings);
    // Looks the text up anew at each call, so it sees the translators installed at that moment.
    // With no translation found, Qt returns the source text "Cancel".
    const auto toolkitCancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    EXPECT_EQ(toolkitCancel(), QStringLiteral("Cancel"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);

    runToEnd(settings.switchLocale(AppLocale::ar));
    ASSERT_TRUE(testing::spinUntil([&] { return provider.localeTag() == QStringLiteral("ar"); }));
    EXPECT_EQ(toolkitCancel(), QStringLiteral("ألغِ"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);

    runToEnd(settings.switchLocale(AppLocale::de));
    ASSERT_TRUE(testing::spinUntil([&] { return provider.localeTag() == QStringLiteral("de"); }));
    EXPECT_EQ(toolkitCancel(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);

    // A language the system has no toolkit texts for leaves the toolkit in English.
    runToEnd(settings.switchLocale(AppLocale::id));
    ASSERT_TRUE(testing::spinUntil([&] { return provider.localeTag() == QStringLiteral("id"); }));
    // The toolkit showed "Abbrechen" just before, so this also proves that the German texts were
    // taken away again.
    EXPECT_EQ(toolkitCancel(), QStringLiteral("Cancel"));
    runToEnd(settings.switchLocale(AppLocale::en));
}

// What a label drawn in capitals is given: the style capitalises letter by letter, so a text
// changes only where the language writes its capitals otherwise.
TEST(TranslationProvider, GivesLabelsInCapitalsAsTheLanguageWritesThem)
{
    struct Case {
        AppLocale locale;
        const char* text;
        const char* given;
    };
    // Plain upper-casing would keep the Greek accent, "ΑΚΎΡΩΣΗ", and turn the Turkish i into a
    // dotless I, "BILGI"; these texts come back already in capitals. The German, Russian and
    // English ones come back as they went in.
    const Case cases[] {
        { AppLocale::el, "Ακύρωση", "ΑΚΥΡΩΣΗ" },
        { AppLocale::el, "Άδειες χρήσης", "ΑΔΕΙΕΣ ΧΡΗΣΗΣ" },
        { AppLocale::tr, "Bilgi", "BİLGİ" },
        { AppLocale::de, "Schließen", "Schließen" },
        { AppLocale::de, "Weiter", "Weiter" },
        { AppLocale::ru, "Отмена", "Отмена" },
        { AppLocale::en, "Cancel", "Cancel" },
    };
    FakeUnitLoader loader;
    LocaleSettings settings(loader.loader());
    TranslationProvider provider(settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        runToEnd(settings.switchLocale(c.locale));
        // Neighbouring cases can share a language, as the two Greek ones do; the condition then
        // holds at once, where waiting for a notification could hang.
        ASSERT_TRUE(testing::spinUntil([&] { return provider.scope()->locale() == c.locale; }));
        EXPECT_EQ(provider.scope()->capitals(QString::fromUtf8(c.text)), QString::fromUtf8(c.given));
    }
    runToEnd(settings.switchLocale(AppLocale::en));
}

TEST(TranslationProvider, ShowsALanguageThatWasStillLoadingOnceItArrives)
{
    FakeUnitLoader loader;
    LocaleSettings settings(loader.loader());
    TranslationProvider provider(settings);
    loader.hold(AppLocale::es);
    bool firstDone = false;
    bool secondDone = false;
    auto first = settings.switchLocale(AppLocale::es).then([&] { firstDone = true; });
    // A second request for the language still being held: one release below has to complete both.
    auto second = settings.switchLocale(AppLocale::es).then([&] { secondDone = true; });
    // Gives pending work its chance to run, so the tag staying "en" is due to the held language
    // and not to an idle event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(provider.localeTag(), QStringLiteral("en"));

    loader.release(AppLocale::es);
    ASSERT_TRUE(testing::spinUntil([&] { return firstDone && secondDone; }));
    EXPECT_EQ(provider.localeTag(), QStringLiteral("es"));
    EXPECT_EQ(provider.scope()->text(QStringLiteral("languageName")), QStringLiteral("Español"));
}

TEST(TranslationProvider, IsFoundAboveAPlaceOrReportsItsAbsence)
{
    LocaleSettings settings;
    TranslationProvider provider(settings);
    // Declared after its parent on purpose: locals are destroyed in reverse order, so each child
    // detaches itself before its parent would try to delete it.
    QObject page(&provider);
    QObject button(&page);
    // Compares addresses: the button, two levels down, must get the provider's own scope and not
    // an equal one.
    EXPECT_EQ(&localeScopeOf(&button), provider.scope());

    QObject orphan;
    try {
        localeScopeOf(&orphan);
        // Reached when nothing was thrown; without it a missing exception would let the test pass.
        ADD_FAILURE() << "no provider above the place";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Please wrap your app with \"TranslationProvider\".");
    }
}

} // namespace
} // namespace wendaro
