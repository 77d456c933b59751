/*
 * Opens the shared dialogs in a real window, takes a picture of each and checks the picture and
 * the item tree behind it. A test starts a ViewHarness with a theme and a language, opens a dialog
 * through the harness's navigator, waits until a named item is there, grabs the window and then
 * judges things such as colours, contrast, texts and mirroring. Two of the tests use one harness
 * for several dialogs, so a round ends by dismissing all routes. The tests are skipped unless a
 * picture folder and an X server are given.
 */
#include "screens/common/confirm_dialog.h"
#include "screens/common/confirm_sheet.h"
#include "screens/common/local_path_dialogs.h"
#include "screens/common/overwrite_conflict_dialog.h"
#include "screens/common/text_prompt_dialog.h"
#include "screens/folders/folder_picker.h"
#include "screens/support/closed_folder.h"
#include "screens/support/readable_texts.h"
#include "screens/support/screenshot_looks.h"
#include "screens/support/view_harness.h"
#include "screens/uploads/file_dialog_picker.h"
#include "support/await_task.h"
#include "support/test_env.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMetaProperty>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSet>
#include <QTest>

namespace wendaro {
namespace {

using testing::collectTask;
using testing::commonestColour;
using testing::distinctColours;
using testing::readingScopeOf;
using testing::spinUntil;
using testing::TaskOutcome;
using testing::textLegibilityProblem;

using testing::ViewHarness;

// One dialog to picture: name becomes part of the file name, open shows the dialog and returns
// without waiting for an answer, and readyItem is the object name whose appearance says that the
// dialog can be grabbed.
struct Shot {
    const char* name;
    std::function<void(AppNavigator&)> open;
    const char* readyItem;
    // The filled button whose label must read as body text does (4.5:1).
    const char* filledButton;
};

// Searches depth first, the item itself before its children, and returns the first text item
// found. A null item or a tree without text gives null, so the result of a failed find() can be
// passed straight in.
QQuickItem* labelOf(QQuickItem* item)
{
    if (!item)
        return nullptr;
    if (item->inherits("QQuickText"))
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* label = labelOf(child))
            return label;
    }
    return nullptr;
}

// On a real X server only (tests/shell/dialog_screenshots_test.sh): the pictures go to the
// folder the script names.
TEST(DialogScreenshots, TheDialogsDrawInBothThemesAndInBothDirections)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    const std::vector<Shot> shots {
        { "confirm_dialog",
            [](AppNavigator& navigator) {
                // Read when the opener runs, not when the table is built, so that the texts come
                // in the language of the look being drawn.
                const auto texts = currentTranslations();
                auto asked = showConfirmDialog(
                    navigator, texts->history().confirmClear(), texts->common().cannotBeUndone());
                // The task is let go here without an answer; the dialog stays open, since dropping
                // a QCoro task does not stop its coroutine.
                Q_UNUSED(asked);
            },
            "okButton", "okButton" },
        { "text_prompt",
            [](AppNavigator& navigator) {
                const auto texts = currentTranslations();
                auto asked = showTextPrompt(navigator,
                    { texts->common().rename(), QStringLiteral("report.final.pdf"), texts->common().newName(),
                        false, true });
                Q_UNUSED(asked);
            },
            "promptField", "okButton" },
        { "overwrite_conflict",
            [](AppNavigator& navigator) {
                auto asked = showOverwriteConflictDialog(navigator, QStringLiteral("holiday.jpg\nnotes.txt"));
                Q_UNUSED(asked);
            },
            "yesButton", "cancelButton" },
        { "pair_sheet",
            [](AppNavigator& navigator) {
                const auto texts = currentTranslations();
                auto asked = showConfirmSheet(navigator,
                    { texts->pairing().confirmPairWith(QStringLiteral("Studio-PC")),
                        texts->pairing().requestHelp(), texts->pairing().sendRequest(), false });
                Q_UNUSED(asked);
            },
            "actionButton", "actionButton" },
    };
    for (const testing::Look& look : testing::screenshotLooks()) {
        ViewHarness harness({ look.dark, look.localeTag, QSize(600, 500) });
        for (const Shot& shot : shots) {
            const QString name = QStringLiteral("%1_%2.png").arg(QLatin1String(shot.name), look.suffix());
            SCOPED_TRACE(name.toStdString());
            shot.open(harness.navigator());
            ASSERT_TRUE(harness.waitFor(QString::fromLatin1(shot.readyItem)));
            const QImage image = harness.window().grabWindow();
            ASSERT_FALSE(image.isNull());
            // The grab is in device pixels: at a ratio of 2 the 600 by 500 window gives 1200 by
            // 1000.
            EXPECT_EQ(image.size(), QSize(600, 500) * harness.window().devicePixelRatio());
            // A blank window would pass the size check; more than 20 colours shows that something
            // was drawn.
            EXPECT_GT(distinctColours(image), 20);
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
            const QStringList unreadable
                = harness.unreadableTexts(image, QString::fromLatin1(shot.readyItem));
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
            QQuickItem* label = labelOf(harness.find(QString::fromLatin1(shot.filledButton)));
            ASSERT_TRUE(label) << shot.filledButton;
            // The helper answers with a description of the problem, so an empty text is the pass
            // and anything else shows up in the failure.
            EXPECT_EQ(
                textLegibilityProblem(image, harness.window().devicePixelRatio(), *label, 4.5).toStdString(),
                "");
            // The next dialog opens in the same window, so this one must be gone, or its items
            // could be found in place of the new ones.
            harness.navigator().dismissAll();
            QCoreApplication::processEvents();
        }
    }
}

// One Arabic letter anywhere in the tree is enough. Hidden items count as well, since visibility
// is not asked here, unlike in fileNameFieldText and hasButtonLabelled.
bool hasArabicText(QQuickItem* item)
{
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        if (std::any_of(
                text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Arabic; }))
            return true;
    }
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(), hasArabicText);
}

// A file or folder dialog to picture, with what must be seen in it. The expected texts are
// functions and not strings because one table serves every look, and the words change with the
// language.
struct PathDialogShot {
    const char* name;
    // Opens the dialog through its picker, which must outlive the dialog it shows.
    std::function<std::shared_ptr<void>(AppNavigator&)> open;
    // Object name of the item waited for before the picture; the frame, the mirroring and the text
    // checks all start from it.
    const char* listItem;
    // The label of its confirm button, shown whole with "Cancel"; empty for the toolkit's.
    std::function<QString()> acceptLabel;
    // Other texts it must show whole.
    std::function<QStringList()> texts;
    // The name its field starts with; none for a dialog without a name field.
    std::optional<QString> fileName;
    // What the person does once the dialog is shown, before the picture.
    std::function<void(ViewHarness&)> act = {};
    // For the toolkit's own dialog: the host item and the toolkit's dialog object within it.
    const char* toolkitHost = nullptr;
    const char* toolkitDialog = nullptr;
};

// The shown text of the file name field within `frame`, which a save dialog shows; none when
// no such field is shown.
std::optional<QString> fileNameFieldText(QQuickItem* frame)
{
    // A hidden item ends the search for its whole subtree, so a field that exists but is not shown
    // counts as none.
    if (!frame || !frame->isVisible())
        return std::nullopt;
    if (frame->objectName() == QLatin1String("fileNameTextField"))
        return frame->property("text").toString();
    // An empty field still counts as found, since the optional then holds an empty text; only a
    // missing field gives none.
    for (QQuickItem* child : frame->childItems()) {
        if (const std::optional<QString> text = fileNameFieldText(child))
            return text;
    }
    return std::nullopt;
}

// A label as a capital letter each, without accents: how a button may be given it in a
// language that writes its capitals without them.
QString bareCapitals(const QString& label)
{
    QString bare;
    // Form D splits an accented letter into its base letter and its mark: é becomes e and U+0301,
    // the mark is dropped and E remains.
    for (const QChar c : label.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            bare.append(c.toUpper());
    }
    return bare;
}

// The comparison ignores case and accents, so a button reading RESUME matches the label Résumé.
// Hidden branches are passed over, and the whole label must match, not a part of it.
bool hasButtonLabelled(QQuickItem* frame, const QString& label)
{
    if (!frame || !frame->isVisible())
        return false;
    if (frame->inherits("QQuickAbstractButton")
        && bareCapitals(frame->property("text").toString()) == bareCapitals(label))
        return true;
    const QList<QQuickItem*> children = frame->childItems();
    return std::any_of(children.cbegin(), children.cend(),
        [&label](QQuickItem* child) { return hasButtonLabelled(child, label); });
}

// Behind a dialog the page is darkened in both themes, never lightened; the name a rename
// selects reads well on its selection (4.5:1, as body text).
TEST(DialogScreenshots, TheScrimDarkensThePageAndSelectedTextReadsInBothThemes)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    // A new harness for each of the four combinations, so that the bare page can be measured
    // before a dialog lies over it.
    for (const bool dark : { false, true }) {
        for (const char* tag : { "en", "ar" }) {
            const QString name = QStringLiteral("rename_selection_%1_%2.png")
                                     .arg(QLatin1String(dark ? "dark" : "light"), QLatin1String(tag));
            SCOPED_TRACE(name.toStdString());
            ViewHarness harness({ dark, QString::fromLatin1(tag), QSize(600, 500) });
            QTest::qWait(100);
            const qreal ratio = harness.window().devicePixelRatio();
            const QRectF corner(2, 2, 30, 30);
            // Measured before the prompt opens: the same corner is measured again afterwards, so a
            // difference comes from what the prompt lays over the page.
            const QColor page = commonestColour(harness.window().grabWindow(), corner, ratio);
            const auto texts = currentTranslations();
            auto asked = showTextPrompt(harness.navigator(),
                { texts->common().rename(), QStringLiteral("report.final.pdf"), texts->common().newName(),
                    false, true });
            Q_UNUSED(asked);
            QQuickItem* field = harness.waitFor(QStringLiteral("promptField"));
            ASSERT_TRUE(field);
            QTest::qWait(200);
            const QImage image = harness.window().grabWindow();
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));

            const QColor dimmed = commonestColour(image, corner, ratio);
            // The margin of 0.01 lets rounding and an almost black page pass: from 0.10 the corner
            // may end anywhere under 0.11, but not clearly lighter.
            EXPECT_LT(dimmed.lightnessF(), page.lightnessF() + 0.01)
                << "page " << page.name().toStdString() << ", behind the dialog "
                << dimmed.name().toStdString();

            // The colour checks below mean nothing without a selection, so a failure here stops
            // the test.
            ASSERT_EQ(field->property("selectedText").toString(), QStringLiteral("report.final"));
            // The selection is drawn in its colour over a good part of the field, and the
            // selected text stands out from it.
            const QColor selection = field->property("selectionColor").value<QColor>();
            // The box is in the window's logical units and the image in device pixels, hence the
            // ratio; cutting it with the image's rectangle keeps pixel() within bounds.
            const QRectF box = QRectF(field->mapToScene(QPointF(0, 0)), field->size());
            const QRect pixels = QRectF(box.topLeft() * ratio, box.size() * ratio).toRect() & image.rect();
            int drawn = 0;
            for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                // A contrast of 1 means equal brightness, so a pixel under 1.05 counts as the
                // selection colour. The mask sets the alpha to full, leaving only the colour parts
                // to compare.
                for (int x = pixels.left(); x <= pixels.right(); ++x)
                    drawn += testing::contrastRatio(image.pixel(x, y) | 0xFF000000, selection.rgb()) < 1.05
                        ? 1
                        : 0;
            }
            EXPECT_GT(drawn, 200) << "the selection is drawn";
            const QColor text = field->property("selectedTextColor").value<QColor>();
            // Compared from the two properties and not from the picture, where smoothed letter
            // edges would mix the colours.
            EXPECT_GE(testing::contrastRatio(text, selection), 4.5)
                << text.name().toStdString() << " on " << selection.name().toStdString();
            harness.navigator().dismissAll();
        }
    }
}

// The picker comes by value, so the coroutine's frame holds a share in it for as long as the
// choice is awaited, whatever the caller does with its own.
QCoro::Task<std::optional<QString>> pickFolder(std::shared_ptr<FolderDialogPicker> picker)
{
    auto choosing = picker->chooseDirectory();
    co_return co_await choosing;
}

// The folder and save dialogs, and the toolkit's dialog for files to upload, drawn inside the
// window: in the window's theme, in the interface language and mirrored with it, every text
// readable. The desktop's own dialog (which the toolkit prefers where the desktop offers one)
// keeps its light theme, so the toolkit's dialog must be asked to draw its own.
TEST(DialogScreenshots, TheFileAndFolderDialogsTakeTheWindowsThemeLanguageAndDirection)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    // The home folder the dialogs open in holds folders and a file, so that the lists show
    // both kinds of rows.
    QDir().mkpath(QDir::home().filePath(QStringLiteral("Documents")));
    QDir().mkpath(QDir::home().filePath(QStringLiteral("Music")));
    // An empty file is enough, as only its row in the lists matters; the save dialog's key case
    // below looks for this name.
    QFile notes(QDir::home().filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    // An opener starts the dialog and returns what has to stay alive while it is shown, as a
    // shared_ptr<void> so that one table can hold pickers of different types.
    const auto openFolderDialog = [](AppNavigator& navigator) -> std::shared_ptr<void> {
        auto picker = std::make_shared<FolderDialogPicker>(navigator);
        collectTask(pickFolder(picker), std::make_shared<TaskOutcome<std::optional<QString>>>());
        return picker;
    };
    const auto openSaveDialog = [](AppNavigator& navigator) -> std::shared_ptr<void> {
        collectTask(chooseSaveFileLocation(&navigator, QStringLiteral("holiday-report.pdf")),
            std::make_shared<TaskOutcome<std::optional<QString>>>());
        // Nothing to keep: the save dialog is opened by a free function, with no picker object on
        // this side.
        return {};
    };
    // Asks for the translations anew on each call, because the table is built once, before the
    // first look sets its language.
    const auto texts = [] { return currentTranslations(); };
    const std::vector<PathDialogShot> dialogs {
        { "folder_dialog", openFolderDialog, "pickerEntries", [=] { return texts()->common().open(); },
            [=] {
                return QStringList { texts()->pickers().chooseFolder(), QStringLiteral("Documents"),
                    QStringLiteral("notes.txt") };
            },
            std::nullopt },
        { "folder_dialog_no_such_folder", openFolderDialog, "pathField",
            [=] { return texts()->common().open(); },
            [=] { return QStringList { texts()->pickers().noSuchFolder() }; }, std::nullopt,
            [](ViewHarness& harness) {
                harness.click(QStringLiteral("typePathButton"));
                ASSERT_TRUE(harness.waitFor(QStringLiteral("pathField")));
                // Selects what the field holds, so that the typed path replaces it and is not
                // added to it.
                QTest::keyClick(&harness.window(), Qt::Key_A, Qt::ControlModifier);
                harness.type(QStringLiteral("/no/such/folder"));
                QTest::keyClick(&harness.window(), Qt::Key_Return);
            } },
        { "folder_dialog_picked", openFolderDialog, "pickerEntries", [=] { return texts()->common().open(); },
            [] { return QStringList { QStringLiteral("Documents") }; }, std::nullopt,
            [](ViewHarness& harness) {
                // Rows are filled in after the dialog shows, so the click must wait for its row.
                ASSERT_TRUE(spinUntil([&] { return harness.find(QStringLiteral("pickerRow_Documents")); }));
                harness.click(QStringLiteral("pickerRow_Documents"));
            } },
        // The person is told the folder cannot be read, and OPEN is greyed.
        { "folder_dialog_cannot_open",
            [=](AppNavigator& navigator) -> std::shared_ptr<void> {
                // The closed folder is made before the dialog opens, so that it is there when the
                // home folder is listed.
                auto closed = std::make_shared<testing::ClosedFolder>(
                    QDir::home().filePath(QStringLiteral("Private")));
                auto picker = openFolderDialog(navigator);
                // Both are handed back as one pointer: the ClosedFolder object and the picker have
                // to stay alive until the picture has been checked.
                return std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(
                    closed, picker);
            },
            "pickerEntries", [=] { return texts()->common().open(); },
            [=] {
                return QStringList { texts()->pickers().cannotOpenFolder(), QStringLiteral("Private") };
            },
            std::nullopt,
            [](ViewHarness& harness) {
                ASSERT_TRUE(spinUntil([&] { return harness.find(QStringLiteral("pickerRow_Private")); }));
                harness.click(QStringLiteral("pickerRow_Private"));
            } },
        // The list has the keys: Tab, then Down twice.
        { "folder_dialog_keys", openFolderDialog, "pickerEntries", [=] { return texts()->common().open(); },
            [] {
                return QStringList { QStringLiteral("Documents"), QStringLiteral("Music") };
            },
            std::nullopt,
            [](ViewHarness& harness) {
                ASSERT_TRUE(spinUntil([&] { return harness.find(QStringLiteral("pickerRow_Music")); }));
                QTest::keyClick(&harness.window(), Qt::Key_L, Qt::ControlModifier);
                QQuickItem* list = harness.find(QStringLiteral("pickerEntries"));
                // The bound of 12 turns an unreachable list into a failed check below instead of
                // an endless loop.
                for (int tab = 0; tab < 12 && !list->hasActiveFocus(); ++tab)
                    QTest::keyClick(&harness.window(), Qt::Key_Tab);
                ASSERT_TRUE(list->hasActiveFocus());
                QTest::keyClick(&harness.window(), Qt::Key_Down);
                QTest::keyClick(&harness.window(), Qt::Key_Down);
            } },
        { "save_file_dialog", openSaveDialog, "pickerEntries", [=] { return texts()->common().save(); },
            [=] {
                return QStringList { texts()->pickers().fileName(), QStringLiteral("Documents") };
            },
            QStringLiteral("holiday-report.pdf") },
        // The list has the keys, from the name field back one: the row of a file puts its name
        // in the field.
        { "save_file_dialog_keys", openSaveDialog, "pickerEntries", [=] { return texts()->common().save(); },
            [=] {
                return QStringList { texts()->pickers().fileName(), QStringLiteral("notes.txt") };
            },
            QStringLiteral("notes.txt"),
            [](ViewHarness& harness) {
                ASSERT_TRUE(spinUntil([&] { return harness.find(QStringLiteral("pickerRow_notes.txt")); }));
                // Shift+Tab counts from where the focus is, so the name field must have it first.
                ASSERT_TRUE(spinUntil(
                    [&] { return harness.find(QStringLiteral("fileNameTextField"))->hasActiveFocus(); }));
                QTest::keyClick(&harness.window(), Qt::Key_Backtab, Qt::ShiftModifier);
                ASSERT_TRUE(harness.find(QStringLiteral("pickerEntries"))->hasActiveFocus());
                QQuickItem* name = harness.find(QStringLiteral("fileNameTextField"));
                // Stops at the row that puts notes.txt in the field; how many rows come before it
                // does not matter as long as six presses reach it.
                for (int down = 0; down < 6 && name->property("text") != QStringLiteral("notes.txt"); ++down)
                    QTest::keyClick(&harness.window(), Qt::Key_Down);
            } },
        // A wrong path typed: the problem shows, and SAVE is greyed.
        { "save_file_dialog_no_such_folder", openSaveDialog, "pathField",
            [=] { return texts()->common().save(); },
            [=] { return QStringList { texts()->pickers().noSuchFolder() }; },
            QStringLiteral("holiday-report.pdf"),
            [](ViewHarness& harness) {
                harness.click(QStringLiteral("typePathButton"));
                ASSERT_TRUE(harness.waitFor(QStringLiteral("pathField")));
                QTest::keyClick(&harness.window(), Qt::Key_A, Qt::ControlModifier);
                harness.type(QStringLiteral("/no/such/folder/report.pdf"));
                QTest::keyClick(&harness.window(), Qt::Key_Return);
            } },
        { "save_to_folder_dialog",
            [](AppNavigator& navigator) {
                collectTask(
                    chooseLocalFolder(&navigator, currentTranslations()->common().save(), QDir::homePath()),
                    std::make_shared<TaskOutcome<std::optional<QString>>>());
                return std::shared_ptr<void>();
            },
            "pickerEntries", [=] { return texts()->common().save(); },
            [=] { return QStringList { texts()->pickers().chooseFolder() }; }, std::nullopt },
        { "file_dialog",
            [](AppNavigator& navigator) {
                auto picker = std::make_shared<FileDialogPicker>(navigator);
                collectTask(picker->pickLocalFiles(), std::make_shared<TaskOutcome<QList<PickedFilePtr>>>());
                return picker;
            },
            "fileDialogListView", [] { return QString(); }, [] { return QStringList(); }, std::nullopt, {},
            "uploadFileDialogHost", "uploadFileDialog" },
    };
    for (const testing::Look& look : testing::screenshotLooks()) {
        const bool dark = look.dark;
        const bool arabic = look.localeTag == QLatin1String("ar");
        ViewHarness harness({ dark, look.localeTag, QSize(820, 680) });
        for (const PathDialogShot& dialog : dialogs) {
            const QString name = QStringLiteral("%1_%2.png").arg(QLatin1String(dialog.name), look.suffix());
            SCOPED_TRACE(name.toStdString());
            // Not read again, but it has to live to the end of the round, past dismissAll().
            const std::shared_ptr<void> picker = dialog.open(harness.navigator());
            if (dialog.act) {
                ASSERT_TRUE(harness.waitFor(QStringLiteral("pickerEntries")));
                // A failed ASSERT inside act returns only from act itself; the round goes on and
                // takes its picture all the same.
                dialog.act(harness);
                // The pointer leaves, as a person's hand goes to the keys, and with it any
                // tooltip.
                QTest::mouseMove(&harness.window(), QPoint(1, 1));
                harness.waitUntilNoToolTipShows();
            }
            // Asked for after act, since in the typed-path cases the item is the path field that
            // act brings up.
            QQuickItem* list = harness.waitFor(QString::fromLatin1(dialog.listItem));
            ASSERT_TRUE(list) << "not drawn in the window";
            if (dialog.toolkitHost) {
                QObject* toolkitDialog = harness.find(QString::fromLatin1(dialog.toolkitHost))
                                             ->findChild<QObject*>(QString::fromLatin1(dialog.toolkitDialog));
                ASSERT_TRUE(toolkitDialog);
                // The option is looked up by name through the meta-object, so no header of the
                // toolkit's dialog is needed.
                const QMetaProperty options = toolkitDialog->metaObject()->property(
                    toolkitDialog->metaObject()->indexOfProperty("options"));
                const int ownDrawing = options.enumerator().keyToValue("DontUseNativeDialog");
                // keyToValue() gives -1 for a name it does not know, and -1 has every bit set, so
                // the flag test below would pass with any option at all; this check rules that
                // out.
                ASSERT_GT(ownDrawing, 0);
                EXPECT_TRUE(options.read(toolkitDialog).toInt() & ownDrawing) << "left to the desktop";
            }
            // The folder's rows are listed in a thread of their own.
            QTest::qWait(150);

            const QImage image = harness.window().grabWindow();
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
            QQuickItem* frame = readingScopeOf(harness.window(), list);
            // Were the frame the whole window, texts and colours of the page behind could stand in
            // for the dialog's own.
            ASSERT_NE(frame, harness.window().contentItem());
            // The frame's ground, just inside its corner, is the theme's.
            const QPointF inside = frame->mapToScene(QPointF(6, 6)) * harness.window().devicePixelRatio();
            const QColor ground = image.pixelColor(inside.toPoint());
            // A ground between 0.3 and 0.8 fails in both themes, so a middling grey cannot pass
            // for either.
            if (dark)
                EXPECT_LT(ground.lightnessF(), 0.3) << ground.name().toStdString();
            else
                EXPECT_GT(ground.lightnessF(), 0.8) << ground.name().toStdString();
            // LayoutMirroring is an attached property, and its name can be resolved only with the
            // item's QML context.
            const QQmlProperty mirroring(list, QStringLiteral("LayoutMirroring.enabled"), qmlContext(list));
            EXPECT_EQ(mirroring.read().toBool(), arabic);
            // Works both ways: the Arabic look must show Arabic letters and any other look must
            // show none, which catches texts left in the wrong language.
            EXPECT_EQ(hasArabicText(frame), arabic);
            const QStringList unreadable
                = harness.unreadableTexts(image, QString::fromLatin1(dialog.listItem));
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
            QStringList wanted = dialog.texts();
            // An empty label marks the toolkit's dialog: its confirm button and Cancel are not
            // checked, and wanted stays empty.
            if (const QString label = dialog.acceptLabel(); !label.isEmpty()) {
                EXPECT_TRUE(hasButtonLabelled(frame, label)) << label.toStdString();
                wanted << label << currentTranslations()->common().cancel();
            }
            const QStringList missing = harness.missingTexts(QString::fromLatin1(dialog.listItem), wanted);
            EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
            // Compared as optionals, so a dialog listed without a name must show no name field at
            // all.
            EXPECT_EQ(fileNameFieldText(frame), dialog.fileName);
            harness.navigator().dismissAll();
            QCoreApplication::processEvents();
        }
    }
}

} // namespace
} // namespace wendaro
