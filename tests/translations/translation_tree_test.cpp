/*
 * Reads texts from translation trees through both routes: typed accessors by section, and key
 * paths as views use them. English trees are constructed directly or taken from LocaleSettings,
 * other languages are loaded through LocaleSettings, and one small unit is put together by hand.
 * Together the tests pin down who owns a section, how values are inserted, how a plural form is
 * picked and what happens to a text a language lacks.
 */
#include "fake_unit_loader.h"
#include "qstring_printer.h"
#include "translations/locale_settings.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using testing::runToEnd;

// Loading has to finish before the tree is asked for, so runToEnd comes first. The tests read the
// English tree without this step.
std::shared_ptr<const Translations> loaded(LocaleSettings& settings, AppLocale locale)
{
    runToEnd(settings.ensureLoaded(locale));
    return settings.builtTree(locale);
}

TEST(TranslationTree, MakesEachSectionOnceAndPerTree)
{
    LocaleSettings settings;
    const auto english = settings.builtTree(AppLocale::en);
    const auto german = loaded(settings, AppLocale::de);

    // Addresses are compared, so a section built anew on each call would fail even with equal
    // texts.
    EXPECT_EQ(&english->common(), &english->common());
    EXPECT_NE(static_cast<const void*>(&english->common()), static_cast<const void*>(&german->common()));
    // root leads from a section back to the tree it belongs to, here the German one and not the
    // English one loaded beside it.
    EXPECT_EQ(german->common().root().meta().locale, AppLocale::de);
    EXPECT_EQ(english->common().cancel(), QStringLiteral("Cancel"));
    EXPECT_EQ(german->languageName(), QStringLiteral("Deutsch"));
    EXPECT_EQ(german->meta().locale, AppLocale::de);
}

TEST(TranslationTree, InsertsValuesAsPlainText)
{
    const Translations english;
    struct Case {
        QString actual;
        QString expected;
    };
    // Values must come out exactly as given: markup is not escaped, 12345 gets no grouping
    // separator and -5 keeps its sign. The version "{1.0} %1" looks like a placeholder and like a
    // QString::arg marker; a second round of replacement over the finished text would damage it.
    const Case cases[] = {
        { english.devices().pairedWith(QStringLiteral("Kitchen <b>PC</b>")),
            QStringLiteral("Paired with Kitchen <b>PC</b>") },
        { english.errors().pairingFailedWithCode(QStringLiteral("Mac"), 403),
            QStringLiteral("Mac: Pairing failed with error #403") },
        { english.browser().deletedPermanentlyCount(12345), QStringLiteral("(12345) Deleted permanently") },
        { english.browser().listingTruncated(2000),
            QStringLiteral("Showing the first 2000 items. Search only filters the items shown.") },
        { english.devices().portOptional(41288), QStringLiteral("The port is optional. Default: 41288.") },
        { english.transfers().percent(-5), QStringLiteral("-5%") },
        { english.transfers().progressOf(QStringLiteral("1.2 MB"), QStringLiteral("3 MB")),
            QStringLiteral("1.2 MB of 3 MB") },
        { english.transfers().uploadingFiles(2, 7), QStringLiteral("Uploading 2 of 7 files") },
        { english.about().version(QStringLiteral("{1.0} %1")), QStringLiteral("Version: {1.0} %1") },
        { english.server().failureMessage(),
            QStringLiteral("Other devices cannot connect. Select \"Restart Server\" to try again.") },
        { english.networkLog().resetWarning(),
            QStringLiteral("Warning:\n- Browse history will be cleared.\n- Paired devices will be removed.\n"
                           "- Settings will be reset to their defaults.\n\nRestart the app for these changes "
                           "to take effect.") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(TranslationTree, EnglishPluralsUseTheEnglishRule)
{
    const Translations english;
    // Under the English rule 1 takes the form one, while 0 and 5 take other.
    EXPECT_EQ(english.transfers().hoursRemaining(0), QStringLiteral("~0h remaining"));
    EXPECT_EQ(english.transfers().hoursRemaining(1), QStringLiteral("~1h remaining"));
    EXPECT_EQ(english.transfers().minutesRemaining(5), QStringLiteral("~5m remaining"));

    // A tree built with a rule hands it the English forms one and other.
    PluralForms seen;
    // The forms arrive as a reference, so they are copied out for the checks below. The lambda
    // writes to a local, which is declared before the tree and so outlives it.
    const Translations ruled([&seen](qint64, const PluralForms& forms) {
        seen = forms;
        return QStringLiteral("chosen");
    });
    EXPECT_EQ(ruled.transfers().secondsRemaining(3), QStringLiteral("chosen"));
    // The number is already in place when the rule sees the forms: 3 gives "~3s remaining" in
    // both, and the rule merely picks one.
    EXPECT_EQ(seen[PluralCategory::one], QStringLiteral("~3s remaining"));
    EXPECT_EQ(seen[PluralCategory::other], QStringLiteral("~3s remaining"));
    // English defines no zero form, and an absent form tests as false.
    EXPECT_FALSE(seen[PluralCategory::zero]);
}

TEST(TranslationTree, DeviceTypesAreANewListOnEveryRead)
{
    const Translations english;
    QStringList labels = english.deviceTypes();
    EXPECT_EQ(
        labels, (QStringList { "Android", "iOS", "Mac", "Windows", "Linux", "Unknown", "This Device" }));
    // Index 6 is the last of the seven labels. If the list were shared with the tree, the next
    // read would end in "changed".
    labels[6] = QStringLiteral("changed");
    EXPECT_EQ(english.deviceTypes().last(), QStringLiteral("This Device"));
}

TEST(TranslationTree, FallsBackToEnglishTextByText)
{
    // A unit that defines only two texts.
    static constexpr TextPiece pieces[] = { { u"Testisch", -1 }, { u"Abbrechen", -1 } };
    // This definition covers the first piece, the next one the second, by pointing one element
    // further into the same array. They are static, as the table below keeps their addresses.
    static const TextDefinition name { TextKind::plain, { pieces, 1, true }, {}, nullptr, 0 };
    static const TextDefinition cancel { TextKind::plain, { pieces + 1, 1, true }, {}, nullptr, 0 };
    // One slot for each text, indexed by text id. A null slot means that the unit does not define
    // the text, which is what sends the reader to English.
    static std::vector<const TextDefinition*> texts(textCount(), nullptr);
    texts[int(*TranslationLookup::textIdOf(u"languageName"))] = &name;
    texts[int(*TranslationLookup::textIdOf(u"common.cancel"))] = &cancel;
    // Holds a bare pointer into the vector, which must not be resized while the unit is in use.
    const LanguageUnit unit { AppLocale::de, u"de", texts.data(), {} };

    const LanguageTranslations partial(unit);
    EXPECT_EQ(partial.languageName(), QStringLiteral("Testisch"));
    EXPECT_EQ(partial.common().cancel(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(partial.common().ok(), QStringLiteral("OK"));
    // The fallback covers texts with values too: the English sentence is used and the name is
    // inserted into it.
    EXPECT_EQ(partial.devices().isOffline(QStringLiteral("Pixel")), QStringLiteral("Pixel is offline"));
    EXPECT_EQ(partial.deviceTypes().size(), 7);
    // The tree still counts as German, however many of its texts come from English.
    EXPECT_EQ(partial.meta().locale, AppLocale::de);
}

TEST(TranslationTree, AnswersByKeyPathForViews)
{
    LocaleSettings settings;
    const auto korean = loaded(settings, AppLocale::ko);
    const auto english = settings.builtTree(AppLocale::en);

    EXPECT_EQ(english->textAt(u"common.cancel"), QStringLiteral("Cancel"));
    // QML hands numbers over as doubles.
    EXPECT_EQ(
        english->textAt(u"transfers.receivingFiles", { 2.0, 5.0 }), QStringLiteral("Receiving 2 of 5 files"));
    EXPECT_EQ(english->textAt(u"transfers.hoursRemaining", { 3 }), QStringLiteral("~3h remaining"));
    EXPECT_EQ(english->listAt(u"deviceTypes").size(), 7);
    // An unknown path comes back as the text itself, so a mistyped key is visible on screen and
    // raises no error.
    EXPECT_EQ(english->textAt(u"common.nothing"), QStringLiteral("common.nothing"));
    // Korean puts the total first; the reader still passes the English order.
    const QString receiving = korean->textAt(u"transfers.receivingFiles", { 2, 5 });
    // Compares positions rather than the whole sentence, so the Korean wording may change as long
    // as the total, 5, stands before the 2.
    EXPECT_LT(receiving.indexOf(QLatin1Char('5')), receiving.indexOf(QLatin1Char('2')))
        << receiving.toStdString();
}

} // namespace
} // namespace wendaro
