/*
 * Drives the text prompt, the overwrite question and the folder and save dialogs in a test window
 * with simulated clicks and keys, and checks what their coroutines answer. A test passes the
 * dialog's task to start, which runs it into a Running record; the test then acts on the dialog,
 * turns the event loop with spinUntil until the record says done, and reads the result. Cancelling
 * or dismissing ends a flow with no value, while an answer ends it with one. Tests with several
 * cases in one window have to end each flow before the next dialog opens there.
 */
#include "screens/common/local_path_dialogs.h"
#include "screens/common/overwrite_conflict_dialog.h"
#include "screens/common/text_prompt_dialog.h"
#include "screens/support/closed_folder.h"
#include "screens/support/picker_hands.h"
#include "screens/support/view_harness.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

namespace wendaro {
namespace {

using testing::clickOn;
using testing::ClosedFolder;
using testing::goInto;
using testing::shownButton;
using testing::shownText;
using testing::spinUntil;
using testing::typePath;
using testing::ViewHarness;

// Starts a flow and keeps what it ends with.
template <class T> struct Running {
    // Empty both while the flow runs and after it was cancelled, so this alone cannot tell a
    // cancelled dialog from one that is still open.
    std::optional<T> result;
    // Set after result, so once this is true the result is final.
    bool done = false;
};

// Returns while the dialog is still waiting: a QCoro task runs at once up to its first suspension
// and goes on from the event loop after its Task object is dropped. The record is written through
// a pointer when the flow ends, so it has to be alive then.
template <class T> void start(QCoro::Task<std::optional<T>> task, Running<T>& into)
{
    // The task and the pointer are passed as parameters, not captured: parameters are kept in the
    // coroutine's own frame, while captures would live in the lambda object, which is gone at the
    // end of this statement.
    [](QCoro::Task<std::optional<T>> flow, Running<T>* out) -> QCoro::Task<void> {
        out->result = co_await flow;
        out->done = true;
    }(std::move(task), &into);
}

// Dialogs open in the window's overlay, beside the view: they must still be drawn in the
// application's theme and laid out in the language's direction.
TEST(DialogViews, ADialogTakesTheThemeAndTheReadingDirectionOfTheWindow)
{
    struct Case {
        bool dark;
        const char* tag;
    };
    // Theme and language are given to the harness when it is built, so each case gets a window of
    // its own.
    for (const Case& c : { Case { false, "en" }, Case { true, "en" }, Case { true, "ar" } }) {
        SCOPED_TRACE(std::string(c.tag) + (c.dark ? " dark" : " light"));
        ViewHarness harness({ c.dark, QString::fromLatin1(c.tag) });
        Running<QString> asked;
        start(showTextPrompt(harness.navigator(),
                  { QStringLiteral("Rename"), QStringLiteral("Studio-PC"), {}, false, false }),
            asked);
        QQuickItem* field = harness.waitFor(QStringLiteral("promptField"));
        // ASSERT leaves the test at once, so the reads below never go through a null pointer.
        ASSERT_TRUE(field);
        const QColor text = field->property("color").value<QColor>();
        // Lightness runs from 0 to 255, and the two bounds leave a gap between them: a middle grey
        // of 128 fails in both themes, so text that ignores the theme cannot pass in both.
        if (c.dark)
            EXPECT_GT(text.lightness(), 160) << text.name().toStdString();
        else
            EXPECT_LT(text.lightness(), 100) << text.name().toStdString();
        // OK comes last in reading order: at the right, or at the left in Arabic.
        const qreal ok = harness.find(QStringLiteral("okButton"))->mapToScene(QPointF(0, 0)).x();
        // Each button's left edge is mapped to the scene, because x values in the coordinates of
        // two different parents could not be compared.
        const qreal cancel = harness.find(QStringLiteral("cancelButton"))->mapToScene(QPointF(0, 0)).x();
        if (QLatin1String(c.tag) == QLatin1String("ar"))
            EXPECT_LT(ok, cancel);
        else
            EXPECT_GT(ok, cancel);
        // This test gives no answer, so the prompt is still open and is put away here.
        harness.navigator().dismissAll();
    }
}

TEST(DialogViews, TheConflictDialogsThreeButtonsGiveItsThreeAnswers)
{
    struct Case {
        const char* button;
        // Three outcomes in one type: true for Yes, false for No, and no value for Cancel.
        std::optional<bool> expected;
    };
    for (const Case& c :
        { Case { "yesButton", true }, Case { "noButton", false }, Case { "cancelButton", std::nullopt } }) {
        SCOPED_TRACE(c.button);
        ViewHarness harness({});
        Running<bool> asked;
        start(showOverwriteConflictDialog(harness.navigator(), QStringLiteral("a.txt\nb.txt")), asked);
        QQuickItem* names = harness.waitFor(QStringLiteral("conflictNames"));
        ASSERT_TRUE(names);
        EXPECT_EQ(names->property("text").toString(), QStringLiteral("a.txt\nb.txt"));
        // The title follows the number of names: the two lines given here make it plural, while a
        // single a.txt gives "Overwrite file?".
        EXPECT_EQ(harness.find(QStringLiteral("dialogTitle"))->property("text").toString(),
            QStringLiteral("Overwrite files?"));
        harness.click(QString::fromLatin1(c.button));
        // Waiting for done matters most for Cancel: result is empty from the start, so without
        // this check that case would pass even if the button did nothing.
        ASSERT_TRUE(spinUntil([&] { return asked.done; }));
        // This compares the optionals themselves, so an answer of false is not equal to no answer,
        // and No and Cancel cannot be mixed up.
        EXPECT_EQ(asked.result, c.expected);
    }
}

// The question has to be answered by one of its buttons: neither a click near the window's corner
// nor Escape may end it.
TEST(DialogViews, ATapOutsideTheConflictDialogLeavesItOpen)
{
    ViewHarness harness({});
    Running<bool> asked;
    start(showOverwriteConflictDialog(harness.navigator(), QStringLiteral("a.txt")), asked);
    ASSERT_TRUE(harness.waitFor(QStringLiteral("yesButton")));
    EXPECT_EQ(harness.find(QStringLiteral("dialogTitle"))->property("text").toString(),
        QStringLiteral("Overwrite file?"));
    QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(&harness.window(), Qt::Key_Escape);
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed time
    // to let a wrong closing show itself before the checks.
    QTest::qWait(100);
    EXPECT_FALSE(asked.done);
    EXPECT_TRUE(harness.find(QStringLiteral("yesButton")));
}

TEST(DialogViews, TheNumericPromptRefusesLettersAndSubmitsWithEnter)
{
    ViewHarness harness({});
    Running<QString> asked;
    start(
        showTextPrompt(harness.navigator(), { QStringLiteral("Number of saved items"), {}, {}, true, false }),
        asked);
    QQuickItem* field = harness.waitFor(QStringLiteral("promptField"));
    ASSERT_TRUE(field);
    // Key events go to the item with active focus, so typing before the field has it would lose
    // characters.
    ASSERT_TRUE(spinUntil([&] { return field->hasActiveFocus(); }));
    // The letters are dropped one by one and the digits around them are kept, so 12ab3 becomes
    // 123; the entry is not refused as a whole.
    harness.type(QStringLiteral("12ab3"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("123"));
    // Enter must answer by itself, so OK is not clicked in this test.
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return asked.done; }));
    EXPECT_EQ(asked.result, QStringLiteral("123"));
}

TEST(DialogViews, ARenamePromptSelectsTheNameTypingReplacesItAndCancelGivesNothing)
{
    ViewHarness harness({});
    Running<QString> asked;
    start(showTextPrompt(harness.navigator(),
              { QStringLiteral("Rename"), QStringLiteral("report.final.pdf"), {}, false, true }),
        asked);
    QQuickItem* field = harness.waitFor(QStringLiteral("promptField"));
    ASSERT_TRUE(field);
    // The selection ends before the last dot only: in report.final.pdf the first dot belongs to
    // the name, and just .pdf stays outside.
    EXPECT_EQ(field->property("selectedText").toString(), QStringLiteral("report.final"));
    harness.type(QStringLiteral("summary"));
    // The typed text takes the place of the selected part, and the extension that was not selected
    // is still there.
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("summary.pdf"));
    harness.click(QStringLiteral("cancelButton"));
    ASSERT_TRUE(spinUntil([&] { return asked.done; }));
    // The field was changed to summary.pdf before the cancel, and that edit must not come through
    // as an answer.
    EXPECT_EQ(asked.result, std::nullopt);
}

TEST(DialogViews, OkSubmitsWhatWasTypedWithoutSurroundingBlanks)
{
    ViewHarness harness({});
    Running<QString> asked;
    start(showTextPrompt(harness.navigator(),
              { QStringLiteral("New folder"), {}, QStringLiteral("Folder name"), false, false }),
        asked);
    ASSERT_TRUE(harness.waitFor(QStringLiteral("promptField")));
    // Two blanks before and one after: both ends have to be trimmed for the answer to be Photos.
    harness.type(QStringLiteral("  Photos "));
    harness.click(QStringLiteral("okButton"));
    ASSERT_TRUE(spinUntil([&] { return asked.done; }));
    EXPECT_EQ(asked.result, QStringLiteral("Photos"));
}

// The folder dialog answers the folder it shows, where a person went by double clicks, and
// not one of its subfolders; a subfolder the person picked by a click is answered instead.
TEST(DialogViews, TheFolderDialogAnswersTheFolderItShowsUnlessASubfolderWasPicked)
{
    // Declared before the harness, so the folder is deleted only after the window showing it is
    // gone.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString docs = QDir(home.path()).filePath(QStringLiteral("Docs"));
    for (const char* sub : { "Alpha", "Beta" })
        ASSERT_TRUE(QDir().mkpath(QDir(docs).filePath(QString::fromLatin1(sub))));
    ASSERT_TRUE(QDir().mkpath(QDir(home.path()).filePath(QStringLiteral("Music"))));
    // A null picked means that no row is clicked after going into Docs, so Docs itself is the
    // expected answer.
    struct Case {
        const char* picked;
        QString answer;
    };
    const Case cases[] {
        { nullptr, docs },
        { "Beta", QDir(docs).filePath(QStringLiteral("Beta")) },
        { "Alpha", QDir(docs).filePath(QStringLiteral("Alpha")) },
    };
    ViewHarness harness({ false, QStringLiteral("en"), QSize(820, 680) });
    // Texts and buttons are searched from the window's root item, since the dialogs are not inside
    // the view.
    QQuickItem* window = harness.window().contentItem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked ? c.picked : "went in only");
        Running<QString> asked;
        start(chooseLocalFolder(&harness.navigator(), {}, home.path()), asked);
        ASSERT_TRUE(goInto(harness, QStringLiteral("Docs")));
        // Alpha is in Docs and not in the home folder, so its row proves that the list has moved
        // on to Docs.
        ASSERT_TRUE(spinUntil([&] { return shownText(window, QStringLiteral("Alpha")); }));
        QTest::qWait(100);
        if (c.picked)
            clickOn(harness, shownText(window, QString::fromLatin1(c.picked)));
        QQuickItem* open = shownButton(window, QStringLiteral("Open"));
        ASSERT_TRUE(open);
        clickOn(harness, open);
        ASSERT_TRUE(spinUntil([&] { return asked.done; }));
        EXPECT_EQ(asked.result, std::optional<QString>(c.answer));
    }
}

// A folder that holds only files, or nothing, is chosen from inside it, reached by double
// clicks or by a path typed with one Enter; a save of several files chooses its folder alike.
TEST(DialogViews, TheFolderDialogChoosesAFolderWithoutSubfoldersFromInsideIt)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Files and Empty share the parent Papers on purpose. An empty folder has no row of its own to
    // wait for, so after a double click into it the sign of arrival is that the sibling's row has
    // gone.
    const QString files = QDir(home.path()).filePath(QStringLiteral("Papers/Files"));
    const QString empty = QDir(home.path()).filePath(QStringLiteral("Papers/Empty"));
    ASSERT_TRUE(QDir().mkpath(files));
    ASSERT_TRUE(QDir().mkpath(empty));
    for (const char* name : { "a.txt", "b.txt" }) {
        QFile file(QDir(files).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char* name;
        bool typed;
        QString folder;
        QString acceptLabel;
    };
    // Both kinds of folder are reached both ways. The cases that save several files use the same
    // function as the others and differ in the label of the accept button.
    const Case cases[] {
        { "files only, by double clicks", false, files, {} },
        { "files only, by a typed path", true, files, {} },
        { "empty, by double clicks, saving several files", false, empty, QStringLiteral("Save") },
        { "empty, by a typed path, saving several files", true, empty, QStringLiteral("Save") },
    };
    ViewHarness harness({ false, QStringLiteral("en"), QSize(820, 680) });
    QQuickItem* window = harness.window().contentItem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Running<QString> asked;
        start(chooseLocalFolder(&harness.navigator(), c.acceptLabel, home.path()), asked);
        ASSERT_TRUE(spinUntil([&] { return shownText(window, QStringLiteral("Papers")); }));
        if (c.typed) {
            typePath(harness, c.folder);
        } else {
            ASSERT_TRUE(goInto(harness, QStringLiteral("Papers")));
            // The last part of the path is the row to open: for Papers/Files that is Files.
            ASSERT_TRUE(goInto(harness, QFileInfo(c.folder).fileName()));
        }
        // The folder is shown: the row of its sibling is gone.
        const QString sibling = QFileInfo(c.folder == files ? empty : files).fileName();
        ASSERT_TRUE(spinUntil([&] { return !shownText(window, sibling); }));
        QTest::qWait(100);
        // An empty label leaves the dialog with its own one, Open.
        const QString label = c.acceptLabel.isEmpty() ? QStringLiteral("Open") : c.acceptLabel;
        QQuickItem* accept = shownButton(window, label);
        ASSERT_TRUE(accept);
        EXPECT_TRUE(accept->isEnabled()) << label.toStdString() << " is greyed";
        clickOn(harness, accept);
        ASSERT_TRUE(spinUntil([&] { return asked.done; }));
        EXPECT_EQ(asked.result, std::optional<QString>(c.folder));
        harness.navigator().dismissAll();
        // The next case opens its dialog in the same window, so events still pending from this one
        // are handled first.
        QCoreApplication::processEvents();
    }
}

// Whether the item of that name has the keys.
bool hasKeys(ViewHarness& harness, const char* objectName)
{
    QQuickItem* item = harness.find(QString::fromLatin1(objectName));
    // An item that is not there counts as one without the keys, so this can be asked before the
    // item exists.
    return item && item->hasActiveFocus();
}

// Told that a typed path leads nowhere or that a folder cannot be read, the person finds OPEN
// and SAVE greyed, and pressing them answers nothing: neither the folder still listed nor the
// one that cannot be read. Escape in the path field puts the problem away with the path.
TEST(DialogViews, AfterAWrongPathOrAClosedFolderTheDialogsAnswerNothing)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir().mkpath(QDir(home.path()).filePath(QStringLiteral("Docs"))));
    const ClosedFolder closed(QDir(home.path()).filePath(QStringLiteral("Closed")));
    // Where the account can read the folder whatever its mode, as root can, the dialog has nothing
    // to report and the test would prove nothing.
    if (QFileInfo(closed.path).isReadable())
        GTEST_SKIP() << "file modes are not kept to here";
    const QString noFolder = QStringLiteral("There is no folder at this path.");
    const QString cannotOpen = QStringLiteral("This folder cannot be opened.");
    // The three ways to run into a problem. One click only picks the closed folder's row, two
    // clicks try to go into it, and a typed path never touches the rows.
    enum class Step { typedPath, clickedOnce, clickedTwice };
    struct Case {
        const char* name;
        bool save;
        Step step;
        QString problem;
    };
    const Case cases[] {
        { "folder dialog, a missing folder typed", false, Step::typedPath, noFolder },
        { "folder dialog, a closed folder clicked", false, Step::clickedOnce, cannotOpen },
        { "folder dialog, a closed folder double-clicked", false, Step::clickedTwice, cannotOpen },
        { "save dialog, a missing folder typed", true, Step::typedPath, noFolder },
        { "save dialog, a closed folder double-clicked", true, Step::clickedTwice, cannotOpen },
    };
    ViewHarness harness({ false, QStringLiteral("en"), QSize(820, 680) });
    QQuickItem* window = harness.window().contentItem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Running<QString> asked;
        if (c.save) {
            // The save dialog is given a file name but no folder to start in, so it is brought to
            // the home folder by a typed path; the folder dialog gets that folder as an argument.
            start(chooseSaveFileLocation(&harness.navigator(), QStringLiteral("notes.txt")), asked);
            ASSERT_TRUE(harness.waitFor(QStringLiteral("fileNameTextField")));
            typePath(harness, home.path());
        } else {
            start(chooseLocalFolder(&harness.navigator(), {}, home.path()), asked);
        }
        // The closed folder's row shows that the home folder is listed, so there is a folder that
        // could wrongly be answered later.
        ASSERT_TRUE(spinUntil([&] { return shownText(window, QStringLiteral("Closed")); }));
        QTest::qWait(50);
        if (c.step == Step::typedPath)
            typePath(harness, QStringLiteral("/no/such/folder"));
        else
            clickOn(harness, shownText(window, QStringLiteral("Closed")), c.step == Step::clickedTwice);
        ASSERT_TRUE(spinUntil([&] { return shownText(window, c.problem); }));
        const QString label = QLatin1String(c.save ? "Save" : "Open");
        QQuickItem* accept = shownButton(window, label);
        ASSERT_TRUE(accept);
        EXPECT_FALSE(accept->isEnabled())
            << "the problem shows and " << label.toStdString() << " can be pressed";
        // Both ways of accepting are tried, as a greyed button stops the mouse but says nothing
        // about what Enter does.
        clickOn(harness, accept);
        QTest::keyClick(&harness.window(), Qt::Key_Return);
        QTest::qWait(100);
        EXPECT_FALSE(asked.done) << "answered "
                                 << asked.result.value_or(QStringLiteral("nothing")).toStdString();
        // Only the typed path leaves a path field to escape from. Escape must close that field and
        // not the dialog: the crumbs are back and the accept button, the same item as before, can
        // be pressed again.
        if (c.step == Step::typedPath) {
            QTest::keyClick(&harness.window(), Qt::Key_Escape);
            ASSERT_TRUE(spinUntil([&] { return !shownText(window, c.problem); })) << "the problem stays";
            EXPECT_TRUE(harness.find(QStringLiteral("pickerCrumbs")));
            EXPECT_TRUE(accept->isEnabled());
        }
        harness.navigator().dismissAll();
        // The flow writes into this iteration's record, so it has to end before the record goes
        // out of scope. A dismissal must give no value, just as a cancel does.
        ASSERT_TRUE(spinUntil([&] { return asked.done; }));
        EXPECT_EQ(asked.result, std::nullopt);
        QCoreApplication::processEvents();
    }
}

// A whole path typed in the save dialog's path field, an existing folder and a new name,
// saves there with one Enter; a file that is there already is asked about first.
TEST(DialogViews, AWholePathTypedInTheSaveDialogSavesThere)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString docs = QDir(home.path()).filePath(QStringLiteral("Docs"));
    ASSERT_TRUE(QDir().mkpath(docs));
    {
        // Its own block closes the file before the dialogs look at the folder. It makes old.txt
        // the one target that exists already.
        QFile existing(QDir(docs).filePath(QStringLiteral("old.txt")));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    ViewHarness harness({ false, QStringLiteral("en"), QSize(820, 680) });
    for (const char* name : { "new name.txt", "old.txt" }) {
        SCOPED_TRACE(name);
        const QString target = QDir(docs).filePath(QString::fromLatin1(name));
        Running<QString> asked;
        // The suggested name differs from both targets, so an answer that kept it instead of the
        // typed name would fail.
        start(chooseSaveFileLocation(&harness.navigator(), QStringLiteral("suggested.txt")), asked);
        ASSERT_TRUE(harness.waitFor(QStringLiteral("fileNameTextField")));
        QTest::qWait(50);
        typePath(harness, target);
        // For new name.txt no question is expected: if one came up, nobody would answer it and the
        // wait for done below would fail.
        if (QFile::exists(target)) {
            ASSERT_TRUE(harness.waitFor(QStringLiteral("okButton"))) << "an existing file, and nobody asked";
            harness.click(QStringLiteral("okButton"));
        }
        ASSERT_TRUE(spinUntil([&] { return asked.done; }))
            << "still open: "
            << (shownText(harness.window().contentItem(), QStringLiteral("There is no folder at this path."))
                       ? "There is no folder at this path."
                       : "");
        EXPECT_EQ(asked.result, std::optional<QString>(target));
    }
}

// The list takes the keys: Tab reaches it, from the path field too, and so does a click
// beside its rows; Up and Down go from row to row, Enter goes into the folder of the row, and
// Enter with no row gone to answers the folder shown. A folder dialog goes over folders only;
// a save dialog puts the name of a file's row in its field.
TEST(DialogViews, TheDialogsListIsUsedWithTheKeysAlone)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QDir top(home.path());
    // The home folder ends up with Docs, Music and a.txt, Docs with Alpha and Beta, and Beta with
    // nothing but notes.txt. The key counts below rely on this layout and on folders being listed
    // before files.
    for (const char* folder : { "Docs/Alpha", "Docs/Beta", "Music" })
        ASSERT_TRUE(QDir().mkpath(top.filePath(QString::fromLatin1(folder))));
    for (const char* file : { "Docs/Beta/notes.txt", "a.txt" }) {
        QFile made(top.filePath(QString::fromLatin1(file)));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    ViewHarness harness({ false, QStringLiteral("en"), QSize(820, 680) });
    QQuickItem* window = harness.window().contentItem();
    // The short wait runs the event loop, so focus and the current row have settled before the
    // next key or check.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&harness.window(), key, modifiers);
        QTest::qWait(20);
    };
    // Looks before each Tab, so it stops on the list and does not press past it. The limit of 12
    // ends the loop if the list is never reached.
    const auto tabIntoList = [&] {
        for (int tab = 0; tab < 12 && !hasKeys(harness, "pickerEntries"); ++tab)
            press(Qt::Key_Tab);
        return hasKeys(harness, "pickerEntries");
    };

    {
        SCOPED_TRACE("folder dialog");
        Running<QString> asked;
        start(chooseLocalFolder(&harness.navigator(), {}, home.path()), asked);
        ASSERT_TRUE(spinUntil([&] { return shownText(window, QStringLiteral("Music")); }));
        QTest::qWait(50);
        press(Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(hasKeys(harness, "pathField"));
        ASSERT_TRUE(tabIntoList()) << "Tab never reaches the list";
        // In reading order: the list comes right after the path, and right before the buttons.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(hasKeys(harness, "pathField"));
        press(Qt::Key_Tab);
        ASSERT_TRUE(hasKeys(harness, "pickerEntries"));
        press(Qt::Key_Tab);
        EXPECT_TRUE(hasKeys(harness, "cancelButton"));
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(hasKeys(harness, "pickerEntries"));
        // The state of the topmost route is the open dialog's, and it tells which row was gone to
        // without having to accept it. The pointer is of use only while this dialog is open.
        auto* dialog = qobject_cast<FolderPickerDialogState*>(harness.navigator().routes().last()->state());
        ASSERT_TRUE(dialog);
        press(Qt::Key_Down);
        EXPECT_EQ(dialog->picked(), top.filePath(QStringLiteral("Docs")));
        // From Docs the first press goes to Music, and the second has only a.txt after it, which a
        // folder dialog must pass over, so Music stays picked.
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        EXPECT_EQ(dialog->picked(), top.filePath(QStringLiteral("Music"))) << "a file's row was gone to";
        press(Qt::Key_Up);
        EXPECT_EQ(dialog->picked(), top.filePath(QStringLiteral("Docs")));
        press(Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return shownText(window, QStringLiteral("Beta")); })) << "not into Docs";
        EXPECT_FALSE(asked.done);
        QTest::qWait(50);
        // No row is current after going into a folder, so the first Down lands on Alpha and the
        // second on Beta.
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return shownText(window, QStringLiteral("notes.txt")); }))
            << "not into Beta";
        QTest::qWait(50);
        // Beta holds a file and no subfolder, so no row was gone to and Enter answers Beta itself.
        press(Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return asked.done; }));
        EXPECT_EQ(asked.result, std::optional<QString>(top.filePath(QStringLiteral("Docs/Beta"))));
    }
    {
        SCOPED_TRACE("save dialog");
        Running<QString> asked;
        start(chooseSaveFileLocation(&harness.navigator(), QStringLiteral("report.pdf")), asked);
        ASSERT_TRUE(harness.waitFor(QStringLiteral("fileNameTextField")));
        typePath(harness, home.path());
        ASSERT_TRUE(spinUntil([&] { return shownText(window, QStringLiteral("Music")); }));
        QTest::qWait(50);
        // After the typed path is accepted, the keys go to the name field and do not stay with the
        // path.
        ASSERT_TRUE(hasKeys(harness, "fileNameTextField"));
        ASSERT_TRUE(tabIntoList()) << "Tab never reaches the list";
        // The path field again, and a click beside the rows takes the keys from it.
        press(Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(hasKeys(harness, "pathField"));
        QQuickItem* list = harness.find(QStringLiteral("pickerEntries"));
        ASSERT_TRUE(list);
        // The point is ten pixels above the list's lower edge, beneath its three short rows, so
        // the click hits the list and none of its rows.
        QTest::mouseClick(&harness.window(), Qt::LeftButton, {},
            list->mapToScene(QPointF(list->width() / 2, list->height() - 10)).toPoint());
        ASSERT_TRUE(hasKeys(harness, "pickerEntries")) << "the path field keeps the keys";
        // Unlike in the folder dialog, the third press reaches a.txt, whose name then takes the
        // place of report.pdf in the field.
        for (int down = 0; down < 3; ++down)
            press(Qt::Key_Down);
        QQuickItem* name = harness.find(QStringLiteral("fileNameTextField"));
        ASSERT_TRUE(name);
        EXPECT_EQ(name->property("text").toString(), QStringLiteral("a.txt"));
        // Two presses go back over Music to Docs. Passing folder rows must leave a.txt in the name
        // field, as the last check relies on it.
        press(Qt::Key_Up);
        press(Qt::Key_Up);
        press(Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return shownText(window, QStringLiteral("Alpha")); })) << "not into Docs";
        QTest::qWait(50);
        // With no row gone to in Docs, Enter saves into the folder shown under the name in the
        // field. Docs has no a.txt yet, only the home folder does, so no question about
        // overwriting comes first.
        press(Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return asked.done; }));
        EXPECT_EQ(asked.result, std::optional<QString>(top.filePath(QStringLiteral("Docs/a.txt"))));
    }
}

} // namespace
} // namespace wendaro
