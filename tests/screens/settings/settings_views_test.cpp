/*
 * Drives the settings page and the dialogs it opens with clicks, keys and pointer moves, and
 * compares what is drawn with what the settings hold. One group of tests shares a fixture that
 * pushes the page onto a harness's navigator; the others build their own window, since they need
 * another size or language, or a dialog alone. Items are found by name, and in the page tests the
 * number of routes tells whether a dialog is open: one for the page, two with a dialog over it.
 * Stores and loads finish later, so a test waits for their result before the next step.
 */
#include "core/settings/settings_notifier.h"
#include "hosting/roots/shared_roots_fixture.h"
#include "screens/app/home_shell_fixture.h"
#include "screens/settings/accent_color_dialog.h"
#include "screens/settings/port_discovery_dialog.h"
#include "screens/settings/settings_fixture.h"
#include "screens/support/answering_folder_picker.h"
#include "screens/support/view_harness.h"

#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// The settings page shown as a page of its own in a view harness.
struct SettingsViewsTest : ::testing::Test, SettingsFixture {
    // The members' initialisers have run by now, so harness and picker exist; the base class's
    // services are completed with them before the state is made.
    SettingsViewsTest()
    {
        SettingsPageState::Services shown = services();
        shown.navigator = &harness.navigator();
        shown.snackBar = &harness.snackBar();
        shown.folderPicker = picker;
        state = new SettingsPageState(shown);
        harness.navigator().push(AppRoute::Kind::page, QStringLiteral("SettingsPage"), state);
    }
    ~SettingsViewsTest() override
    {
        // The page goes while the harness and the fixture still exist: the destructor's body runs
        // before the members are destroyed. The deferred deletions have to be sent explicitly, as
        // no event loop is running here that would do it.
        harness.navigator().dismissAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    QString textOf(const QString& name)
    {
        QQuickItem* item = harness.find(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }

    BackToEnglish backToEnglish;
    // Tall enough that the tests click rows without scrolling to them first.
    ViewHarness harness { ViewHarness::Options { false, QStringLiteral("en"), QSize(800, 2000) } };
    // Shared with the page's services, so an answer that a test sets later is the one the page
    // gets.
    std::shared_ptr<AnsweringFolderPicker> picker = std::make_shared<AnsweringFolderPicker>();
    QPointer<SettingsPageState> state;
};

// Checks the rows against the default settings, then changes them. The switch and the row around
// it toggle the same value: the switch turns saving off and the row turns it on again.
TEST_F(SettingsViewsTest, RowsShowTheStoredSettingsAndASwitchTapStoresTheOpposite)
{
    ASSERT_TRUE(harness.waitFor(QStringLiteral("saveHistoryRow")));
    // This build hosts folders; no link address was given; there is no history to clear.
    for (const char* shown : { "sharedFolderList", "defaultAllowWriteRow", "useTrashForDeletesRow",
             "showHiddenFilesRow", "autostartRow", "closeToTrayRow", "networkLogRow", "accentSwatch" })
        EXPECT_TRUE(harness.find(QString::fromLatin1(shown))) << shown;
    EXPECT_FALSE(harness.find(QStringLiteral("feedbackRow")));
    EXPECT_FALSE(harness.find(QStringLiteral("homepageRow")));
    EXPECT_FALSE(harness.find(QStringLiteral("clearHistoryRow"))->isEnabled());
    EXPECT_EQ(textOf(QStringLiteral("historyDepthRowSubtitle")), QStringLiteral("200"));
    EXPECT_EQ(textOf(QStringLiteral("portDiscoveryRowSubtitle")), QStringLiteral("41288"));
    EXPECT_EQ(textOf(QStringLiteral("languageRowSubtitle")), QStringLiteral("System"));
    EXPECT_EQ(textOf(QStringLiteral("themeRowSubtitle")), QStringLiteral("System"));
    EXPECT_TRUE(harness.find(QStringLiteral("saveHistoryRowSwitch"))->property("checked").toBool());

    harness.click(QStringLiteral("saveHistoryRowSwitch"));
    ASSERT_TRUE(spinUntil([&] { return !settings().state().saveHistory; }));
    EXPECT_FALSE(harness.find(QStringLiteral("saveHistoryRowSwitch"))->property("checked").toBool());
    harness.click(QStringLiteral("saveHistoryRow"));
    ASSERT_TRUE(spinUntil([&] { return settings().state().saveHistory; }));

    harness.click(QStringLiteral("themeButton2"));
    ASSERT_TRUE(
        spinUntil([&] { return textOf(QStringLiteral("themeRowSubtitle")) == QStringLiteral("Dark"); }));
    EXPECT_EQ(settings().state().themeMode, ThemePreference::dark);
}

TEST_F(SettingsViewsTest, KeepingTheWindowInTheBackgroundIsAPlainSwitchAndTheSectionsKeepTheirGap)
{
    ASSERT_TRUE(harness.waitFor(QStringLiteral("closeToTrayRow")));
    QQuickItem* row = harness.find(QStringLiteral("closeToTrayRow"));
    EXPECT_TRUE(row->isEnabled());
    EXPECT_EQ(row->property("title").toString(), QStringLiteral("Keep running in the background"));
    EXPECT_EQ(textOf(QStringLiteral("closeToTrayRowSubtitle")), QStringLiteral("<none>"));
    // On by default, so the two clicks below lead to off and back to on.
    ASSERT_TRUE(settings().state().closeToTray);
    harness.click(QStringLiteral("closeToTrayRowSwitch"));
    ASSERT_TRUE(spinUntil([&] { return !settings().state().closeToTray; }));
    harness.click(QStringLiteral("closeToTrayRow"));
    ASSERT_TRUE(spinUntil([&] { return settings().state().closeToTray; }));

    // 10 px from one card's outline to the next one's, whichever sections are shown.
    const char* const sections[] = { "sharedFoldersSection", "browseSection", "historySection",
        "networkSection", "colorsSection", "applicationSection" };
    // Begins at 1 because each round looks at a section and the one before it: six sections make
    // five gaps.
    for (std::size_t i = 1; i < std::size(sections); ++i) {
        SCOPED_TRACE(sections[i]);
        QQuickItem* above = harness.find(QString::fromLatin1(sections[i - 1]));
        QQuickItem* below = harness.find(QString::fromLatin1(sections[i]));
        ASSERT_TRUE(above && below);
        // The first child is taken as the card's outline, and its height, not the section's, is
        // where the gap begins.
        QQuickItem* outline = above->childItems().value(0);
        ASSERT_TRUE(outline);
        // With a section at y 100 and an outline 250 high, the next one has to stand at 360. Both
        // y values count from the parent, so the sections have to be siblings.
        EXPECT_EQ(below->y() - (above->y() + outline->height()), 10);
    }
}

// Goes from the empty list to one folder and back. After each click the test waits twice: for the
// stored roots, and then for the list that shows them.
TEST_F(SettingsViewsTest, TheSharedFoldersAreListedAndAddedOnThePageItselfAndAboutIsNotARow)
{
    ASSERT_TRUE(harness.waitFor(QStringLiteral("sharedFolderList")));
    EXPECT_EQ(textOf(QStringLiteral("noSharedFolders")), QStringLiteral("No shared folders"));
    // About is reached from the side bar and the drawer, not from here.
    EXPECT_FALSE(harness.find(QStringLiteral("aboutRow")));

    // Adding a folder asks the desktop for its access record, as the program's shell answers.
    ChannelHandlerGuard shell(std::make_shared<ScriptedShell>(std::make_shared<FakeDesktop>()));
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    // Set before the click, which makes the page ask the picker for a folder.
    picker->answer = shared.path();
    harness.click(QStringLiteral("addSharedFolderButton"));
    ASSERT_TRUE(spinUntil([&] { return settings().state().sharedRoots.size() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return harness.find(QStringLiteral("sharedFolderRow_0")) != nullptr; }));
    // Compared with the stored path and not with the one picked, so the check holds in whatever
    // form the path is stored.
    EXPECT_EQ(textOf(QStringLiteral("sharedFolderPath")), settings().state().sharedRoots[0].localPath);
    EXPECT_FALSE(harness.find(QStringLiteral("noSharedFolders")));
    // Nothing opened a page of its own: the list is the section.
    EXPECT_EQ(harness.navigator().routes().size(), 1);

    harness.click(QStringLiteral("removeSharedFolderButton"));
    ASSERT_TRUE(spinUntil([&] { return settings().state().sharedRoots.isEmpty(); }));
    EXPECT_TRUE(spinUntil([&] { return harness.find(QStringLiteral("noSharedFolders")) != nullptr; }));
}

TEST_F(SettingsViewsTest, ThePortDialogKeepsAnInvalidRangeOpenAndDisablesFieldsWithTheirSwitch)
{
    ASSERT_TRUE(harness.waitFor(QStringLiteral("portDiscoveryRow")));
    harness.click(QStringLiteral("portDiscoveryRow"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("okButton")));
    QPointer<PortDiscoveryDialogState> dialog
        = qobject_cast<PortDiscoveryDialogState*>(harness.navigator().top()->state());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textOf(QStringLiteral("portField")), QStringLiteral("41288"));
    EXPECT_EQ(harness.navigator().routes().size(), 2);
    EXPECT_TRUE(harness.find(QStringLiteral("scanRangeField"))->isEnabled());
    harness.click(QStringLiteral("networkScanSwitch"));
    EXPECT_FALSE(dialog->fullNetScan());
    EXPECT_FALSE(harness.find(QStringLiteral("scanRangeField"))->isEnabled());
    harness.click(QStringLiteral("multicastSwitch"));
    EXPECT_FALSE(harness.find(QStringLiteral("multicastGroupField"))->isEnabled());

    // A range that runs backwards, from 9 down to 1.
    dialog->setScanRangeText(QStringLiteral("10.0.0.9-1"));
    harness.click(QStringLiteral("okButton"));
    ASSERT_TRUE(spinUntil([&] { return harness.snackBar().visible(); }));
    EXPECT_EQ(harness.snackBar().message(), QStringLiteral("Invalid IP range"));
    EXPECT_TRUE(harness.find(QStringLiteral("okButton"))) << "still open";

    // A free port, because the server is started on it once the dialog is accepted.
    const int port = unusedPort();
    dialog->setScanRangeText(QString());
    dialog->setPortText(QString::number(port));
    harness.click(QStringLiteral("okButton"));
    ASSERT_TRUE(spinUntil([&] { return harness.navigator().routes().size() == 1; }));
    EXPECT_EQ(textOf(QStringLiteral("portDiscoveryRowSubtitle")), QString::number(port));
    // Both were switched off before the refused OK, and the dialog kept them until the accepted
    // one.
    EXPECT_FALSE(settings().state().fullNetScan);
    EXPECT_FALSE(settings().state().multicastScan);
    // The server may still be starting when the dialog has closed; its state has no value until
    // then.
    ASSERT_TRUE(spinUntil([&] { return container.read(serverProvider).state().has_value(); }));
    EXPECT_EQ(container.read(serverProvider).state()->port, port);
}

// Asks the text field for the caret's rectangle at a character position and returns its x in the
// field's own coordinates. Position 0 lies before the first character and the text's length behind
// the last. The field has to offer `positionToRectangle`, as a TextInput does.
qreal caretX(QQuickItem* field, int position)
{
    QRectF caret;
    QMetaObject::invokeMethod(
        field, "positionToRectangle", Q_RETURN_ARG(QRectF, caret), Q_ARG(int, position));
    return caret.x();
}

// A port and an address read left to right, yet in Arabic they start where the layout does,
// at the right edge beside their mirrored labels: the toolkit would align them by their own
// direction, to the left.
TEST(SettingsFieldViews, ThePortDialogsValuesStartAtTheLayoutsOwnEdge)
{
    BackToEnglish backToEnglish;
    SettingsFixture fixture;
    struct Case {
        const char* tag;
        Qt::Alignment edge;
    };
    for (const Case& language : { Case { "en", Qt::AlignLeft }, Case { "ar", Qt::AlignRight } }) {
        SCOPED_TRACE(language.tag);
        ViewHarness harness({ false, QString::fromLatin1(language.tag), QSize(600, 800) });
        auto showing = showPortDiscoveryDialog(harness.navigator(), fixture.settings(), &harness.snackBar());
        Q_UNUSED(showing);
        ASSERT_TRUE(harness.waitFor(QStringLiteral("scanRangeField")));
        auto* dialog = qobject_cast<PortDiscoveryDialogState*>(harness.navigator().top()->state());
        ASSERT_TRUE(dialog);
        // The check below needs a text in each field, so this one is given a range.
        dialog->setScanRangeText(QStringLiteral("192.168.1.1-254"));
        QCoreApplication::processEvents();
        for (const char* name : { "portField", "multicastGroupField", "scanRangeField" }) {
            SCOPED_TRACE(name);
            QQuickItem* field = harness.find(QString::fromLatin1(name));
            ASSERT_TRUE(field);
            EXPECT_FALSE(field->property("text").toString().isEmpty());
            // The mask drops any vertical flags, so that only the horizontal edge is compared.
            EXPECT_EQ(Qt::Alignment(field->property("effectiveHorizontalAlignment").toInt())
                    & Qt::AlignHorizontal_Mask,
                language.edge);
            // The text ends beyond the field's middle at the right edge, and begins before it at
            // the left.
            const qreal middle = field->width() / 2;
            // In a field 200 wide the middle is 100: in Arabic the caret after the last character
            // has to lie beyond 100, in English the one before the first character short of 100.
            // As the values read left to right in both languages, these are the text's right and
            // left ends.
            if (language.edge == Qt::AlignRight)
                EXPECT_GT(caretX(field, field->property("length").toInt()), middle);
            else
                EXPECT_LT(caretX(field, 0), middle);
        }
        harness.navigator().dismissAll();
        QCoreApplication::processEvents();
    }
}

// The swatches and their shades begin where the dialog's tabs do: at the left, and at the
// right in Arabic (a row of fixed width kept at the left there left a gap at the start side).
TEST(SettingsFieldViews, TheAccentSwatchesStartAtTheLayoutsOwnEdge)
{
    BackToEnglish backToEnglish;
    SettingsFixture fixture;
    // A stored shade, so that its swatch's shades show.
    runVoidTask(fixture.settings().setPrimaryColor(ArgbColor { 0xFF00796B }));
    for (const bool rightToLeft : { false, true }) {
        SCOPED_TRACE(rightToLeft ? "ar" : "en");
        ViewHarness harness({ false, QString::fromLatin1(rightToLeft ? "ar" : "en"), QSize(600, 800) });
        auto showing = showAccentColorDialog(harness.navigator(), fixture.settings(), std::nullopt);
        Q_UNUSED(showing);
        ASSERT_TRUE(harness.waitFor(QStringLiteral("shade0")));
        // The first tab stands at the start side.
        QQuickItem* firstTab = harness.find(QStringLiteral("paletteTab"));
        ASSERT_TRUE(firstTab);
        // Scene coordinates, so that tab, swatch and shade can be compared whatever their parents
        // are.
        const QRectF tabs = firstTab->mapRectToScene(QRectF(0, 0, firstTab->width(), firstTab->height()));
        for (const char* name : { "swatch0", "shade0" }) {
            SCOPED_TRACE(name);
            QQuickItem* item = harness.find(QString::fromLatin1(name));
            ASSERT_TRUE(item);
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            // The side the layout starts at: right edges are compared in Arabic and left ones in
            // English, with 2 pixels of tolerance.
            if (rightToLeft)
                EXPECT_NEAR(box.right(), tabs.right(), 2);
            else
                EXPECT_NEAR(box.left(), tabs.left(), 2);
        }
        harness.navigator().dismissAll();
        QCoreApplication::processEvents();
    }
}

// The accent dialog stores every pick at once. Only its Cancel puts back the colour it opened
// with; Escape and a click outside it close it with the colour picked last, as OK does.
TEST_F(SettingsViewsTest, OnlyCancelUndoesTheAccentPicksAndDismissingKeepsThem)
{
    struct Case {
        const char* name;
        bool putsBack;
    };
    // A colour that is no swatch, so the first round opens on the wheel's page and has to go to
    // the palette first.
    const ArgbColor before { 0xFF123456 };
    runVoidTask(settings().setPrimaryColor(before));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("accentColorRow")));
    // Each round picks the next swatch, so that the new colour differs from the one the dialog
    // opened with; with equal colours, putting back and keeping could not be told apart.
    int swatch = 0;
    for (const Case& c : { Case { "Escape", false }, Case { "a click outside", false },
             Case { "Cancel", true }, Case { "OK", false } }) {
        SCOPED_TRACE(c.name);
        // Read anew in each round, since the round before may have changed it: Escape leaves
        // swatch 0, the click outside leaves swatch 1, Cancel goes from swatch 2 back to swatch 1,
        // and OK leaves swatch 3.
        const std::optional<ArgbColor> opening = settings().state().primaryColor;
        harness.click(QStringLiteral("accentColorRow"));
        ASSERT_TRUE(harness.waitFor(QStringLiteral("cancelButton")));
        const QString name = QStringLiteral("swatch") + QString::number(swatch++);
        // A colour of the wheel opens the wheel's page.
        if (!harness.find(name))
            harness.click(QStringLiteral("paletteTab"));
        ASSERT_TRUE(harness.waitFor(name));
        const QColor picked = harness.find(name)->property("color").value<QColor>();
        harness.click(name);
        // The pick has to be in the settings while the dialog is still open; without this wait the
        // closing step could come before the store.
        ASSERT_TRUE(
            spinUntil([&] { return settings().state().primaryColor == ArgbColor::fromQColor(picked); }));
        const QString how = QLatin1String(c.name);
        if (how == QLatin1String("Escape")) {
            QTest::keyClick(&harness.window(), Qt::Key_Escape);
        } else if (how == QLatin1String("a click outside")) {
            QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, QPoint(4, 4));
        } else {
            harness.click(
                how == QLatin1String("OK") ? QStringLiteral("okButton") : QStringLiteral("cancelButton"));
        }
        ASSERT_TRUE(spinUntil([&] { return harness.navigator().routes().size() == 1; }));
        // Time for a write that closing might still cause: a colour put back late would otherwise
        // be missed.
        QTest::qWait(50);
        EXPECT_EQ(settings().state().primaryColor,
            c.putsBack ? opening : std::optional(ArgbColor::fromQColor(picked)));
        EXPECT_EQ(loadSettingsState(container.read(persistenceProvider)).primaryColor,
            settings().state().primaryColor);
    }
}

// Opened again, the dialog shows the stored colour marked: a swatch, or a shade with its swatch,
// on the palette; a colour of the wheel on the wheel's page.
TEST_F(SettingsViewsTest, TheAccentDialogOpensWithTheStoredColourMarked)
{
    ASSERT_TRUE(harness.waitFor(QStringLiteral("accentColorRow")));
    // A marked swatch or shade has the thicker border.
    const auto marked = [this](const QString& name) {
        // `border` is a grouped property whose value is an object with a width of its own. An item
        // that is not there counts as not marked.
        QQuickItem* item = harness.find(name);
        auto* border = item ? item->property("border").value<QObject*>() : nullptr;
        return border && border->property("width").toDouble() > 1;
    };
    const auto reopen = [this] {
        // OK keeps the colour already stored, and the click on the row opens the dialog anew,
        // which has to find its marks from the settings. The wait for one route keeps that click
        // from coming while the old dialog is still open.
        harness.click(QStringLiteral("okButton"));
        EXPECT_TRUE(spinUntil([&] { return harness.navigator().routes().size() == 1; }));
        harness.click(QStringLiteral("accentColorRow"));
        EXPECT_TRUE(harness.waitFor(QStringLiteral("okButton")));
    };
    harness.click(QStringLiteral("accentColorRow"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("swatch3")));
    EXPECT_FALSE(marked(QStringLiteral("swatch3")));
    harness.click(QStringLiteral("swatch3"));
    ASSERT_TRUE(spinUntil([&] { return marked(QStringLiteral("swatch3")); }));

    reopen();
    EXPECT_TRUE(marked(QStringLiteral("swatch3")));
    EXPECT_FALSE(marked(QStringLiteral("swatch4")));
    // Its shades show, the stored one among them marked.
    EXPECT_TRUE(marked(QStringLiteral("shade5")));
    // A shade belongs to its swatch: the mark among the shades moves from 5 to 8, while swatch 3
    // stays marked.
    harness.click(QStringLiteral("shade8"));
    ASSERT_TRUE(spinUntil([&] { return marked(QStringLiteral("shade8")); }));

    reopen();
    EXPECT_TRUE(marked(QStringLiteral("swatch3")));
    EXPECT_TRUE(marked(QStringLiteral("shade8")));
    EXPECT_FALSE(marked(QStringLiteral("shade5")));

    // Stored past the open dialog, whose OK in reopen() leaves it as it is.
    runVoidTask(settings().setPrimaryColor(ArgbColor { 0xFF123456 }));
    reopen();
    EXPECT_TRUE(harness.find(QStringLiteral("colorWheel"))) << "a colour of the wheel opens the wheel";
    EXPECT_FALSE(harness.find(QStringLiteral("swatch3")));
    harness.click(QStringLiteral("okButton"));
}

// Picks German and then the system's entry again. A click on an entry closes the dialog without an
// OK, so the number of routes tells that the choice was taken.
TEST_F(SettingsViewsTest, ChoosingALanguageInTheDialogRelabelsThePage)
{
    ASSERT_TRUE(harness.waitFor(QStringLiteral("languageRow")));
    harness.click(QStringLiteral("languageRow"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("languageOption_system")));
    EXPECT_TRUE(harness.find(QStringLiteral("languageOption_system"))->property("checked").toBool());
    EXPECT_TRUE(harness.find(QStringLiteral("editTranslationButton")));
    // The names load after the dialog has opened, so the entry is there before its text is.
    ASSERT_TRUE(
        spinUntil([&] { return textOf(QStringLiteral("languageOption_de")) == QStringLiteral("Deutsch"); }));
    harness.click(QStringLiteral("languageOption_de"));
    ASSERT_TRUE(spinUntil([&] { return harness.navigator().routes().size() == 1; }));
    EXPECT_EQ(textOf(QStringLiteral("languageRowSubtitle")), QStringLiteral("Deutsch"));
    // The page's own texts follow: back to the system's entry, labelled in German.
    harness.click(QStringLiteral("languageRow"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("languageOption_system")));
    EXPECT_EQ(textOf(QStringLiteral("languageOption_system")), QStringLiteral("Systemsprache"));
    harness.click(QStringLiteral("languageOption_system"));
    ASSERT_TRUE(spinUntil([&] { return harness.navigator().routes().size() == 1; }));
    // The expected text comes from the current translations, since the system's language decides
    // in which language the entry is labelled.
    EXPECT_EQ(
        textOf(QStringLiteral("languageRowSubtitle")), currentTranslations()->settings().systemOption());
}

// Scrolled to its end in the compact window, the page stays there while a dialog opened from
// it is shown and after it closes.
TEST(SettingsScrollViews, ThePageBehindADialogStaysWhereItWasScrolledTo)
{
    BackToEnglish backToEnglish;
    SettingsFixture fixture;
    ViewHarness harness({ false, QStringLiteral("fi"), QSize(690, 600) });
    SettingsPageState::Services services = fixture.services();
    services.navigator = &harness.navigator();
    services.snackBar = &harness.snackBar();
    harness.navigator().push(
        AppRoute::Kind::page, QStringLiteral("SettingsPage"), new SettingsPageState(services));
    // Watched, not held: a page made again leaves it null.
    QPointer<QQuickItem> scroll = harness.waitFor(QStringLiteral("settingsScroll"));
    ASSERT_TRUE(scroll);
    // The greatest `contentY` that shows no empty space: with a content 1400 high in a view of 600
    // it is 800.
    const qreal end = scroll->property("contentHeight").toReal() - scroll->height();
    // A page that fits the window could not show that it stays put.
    ASSERT_GT(end, 200);
    for (const char* row : { "languageRow", "accentColorRow" }) {
        SCOPED_TRACE(row);
        scroll->setProperty("contentY", end);
        QTest::qWait(50);
        harness.click(QString::fromLatin1(row));
        ASSERT_TRUE(spinUntil([&] { return harness.navigator().routes().size() == 2; }));
        ASSERT_TRUE(harness.waitFor(QStringLiteral("cancelButton")));
        // The language dialog's names arrive after it opened.
        QTest::qWait(300);
        ASSERT_TRUE(scroll) << "the page was made again under the dialog";
        EXPECT_EQ(scroll->property("contentY").toReal(), end);
        harness.click(QStringLiteral("cancelButton"));
        ASSERT_TRUE(spinUntil([&] { return harness.navigator().routes().size() == 1; }));
        ASSERT_TRUE(scroll) << "the page was made again when the dialog closed";
        EXPECT_EQ(scroll->property("contentY").toReal(), end);
    }
    harness.navigator().dismissAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Pointed at, a field's help icon shows its text below it in lines no wider than 300 pixels,
// however wide the window is, in either direction.
TEST(SettingsFieldViews, ThePortDialogsHelpWrapsAtThreeHundredPixels)
{
    BackToEnglish backToEnglish;
    SettingsFixture fixture;
    for (const char* tag : { "en", "ar" }) {
        SCOPED_TRACE(tag);
        ViewHarness harness({ false, QString::fromLatin1(tag), QSize(1000, 800) });
        auto showing = showPortDiscoveryDialog(harness.navigator(), fixture.settings(), &harness.snackBar());
        Q_UNUSED(showing);
        ASSERT_TRUE(harness.waitFor(QStringLiteral("scanRangeField")));
        for (const char* name : { "portHelp", "multicastGroupHelp", "scanRangeHelp" }) {
            SCOPED_TRACE(name);
            QQuickItem* icon = harness.find(QString::fromLatin1(name));
            ASSERT_TRUE(icon);
            const QPointF centre = icon->mapToScene(QPointF(icon->width() / 2, icon->height() / 2));
            // The pointer first goes beside the icon and then onto it: with the centre at (500,
            // 300) it moves to (530, 270) and back, so the last move is a real change of position.
            QTest::mouseMove(&harness.window(), centre.toPoint() + QPoint(30, -30));
            QTest::mouseMove(&harness.window(), centre.toPoint());
            QQuickItem* text = harness.waitFor(QStringLiteral("helpTooltipText"));
            ASSERT_TRUE(text);
            EXPECT_FALSE(text->property("text").toString().isEmpty());
            // Item and text stay within 300 pixels, and more than 200 of them in at least two
            // lines show that the text wraps near that limit and not much earlier.
            EXPECT_LE(text->width(), 300);
            EXPECT_LE(text->property("contentWidth").toReal(), 300);
            EXPECT_GT(text->property("contentWidth").toReal(), 200) << "it fills its lines";
            EXPECT_GE(text->property("lineCount").toInt(), 2);
            // The box, 10 pixels around the text, opens below the icon, 30 pixels from its centre.
            QQuickItem* box = text->parentItem();
            ASSERT_TRUE(box);
            // 300 for the text and 10 on either side.
            EXPECT_LE(box->width(), 320);
            const QRectF shown = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
            // With the icon's centre at y 200 the box's top has to lie between 229 and 231.
            EXPECT_NEAR(shown.top(), centre.y() + 30, 1);
            // The next icon's text has the same item name, so the old tooltip has to be gone
            // before the next wait, or that wait would find it.
            QTest::mouseMove(&harness.window(), QPoint(5, 5));
            harness.waitUntilNoToolTipShows();
        }
        harness.navigator().dismissAll();
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace wendaro
