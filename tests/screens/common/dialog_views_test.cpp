#include "screens/common/local_path_dialogs.h"
#include "screens/common/overwrite_conflict_dialog.h"
#include "screens/common/text_prompt_dialog.h"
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
using testing::goInto;
using testing::shownButton;
using testing::shownText;
using testing::spinUntil;
using testing::typePath;
using testing::ViewHarness;

// Starts a flow and keeps what it ends with.
template <class T> struct Running {
    std::optional<T> result;
    bool done = false;
};

template <class T> void start(QCoro::Task<std::optional<T>> task, Running<T>& into)
{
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
    for (const Case& c : { Case { false, "en" }, Case { true, "en" }, Case { true, "ar" } }) {
        SCOPED_TRACE(std::string(c.tag) + (c.dark ? " dark" : " light"));
        ViewHarness harness({ c.dark, QString::fromLatin1(c.tag) });
        Running<QString> asked;
        start(showTextPrompt(harness.navigator(),
                  { QStringLiteral("Rename"), QStringLiteral("Studio-PC"), {}, false, false }),
            asked);
        QQuickItem* field = harness.waitFor(QStringLiteral("promptField"));
        ASSERT_TRUE(field);
        const QColor text = field->property("color").value<QColor>();
        if (c.dark)
            EXPECT_GT(text.lightness(), 160) << text.name().toStdString();
        else
            EXPECT_LT(text.lightness(), 100) << text.name().toStdString();
        // OK comes last in reading order: at the right, or at the left in Arabic.
        const qreal ok = harness.find(QStringLiteral("okButton"))->mapToScene(QPointF(0, 0)).x();
        const qreal cancel = harness.find(QStringLiteral("cancelButton"))->mapToScene(QPointF(0, 0)).x();
        if (QLatin1String(c.tag) == QLatin1String("ar"))
            EXPECT_LT(ok, cancel);
        else
            EXPECT_GT(ok, cancel);
        harness.navigator().dismissAll();
    }
}

TEST(DialogViews, TheConflictDialogsThreeButtonsGiveItsThreeAnswers)
{
    struct Case {
        const char* button;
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
        EXPECT_EQ(harness.find(QStringLiteral("dialogTitle"))->property("text").toString(),
            QStringLiteral("Overwrite files?"));
        harness.click(QString::fromLatin1(c.button));
        ASSERT_TRUE(spinUntil([&] { return asked.done; }));
        EXPECT_EQ(asked.result, c.expected);
    }
}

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
    ASSERT_TRUE(spinUntil([&] { return field->hasActiveFocus(); }));
    harness.type(QStringLiteral("12ab3"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("123"));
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
    EXPECT_EQ(field->property("selectedText").toString(), QStringLiteral("report.final"));
    harness.type(QStringLiteral("summary"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("summary.pdf"));
    harness.click(QStringLiteral("cancelButton"));
    ASSERT_TRUE(spinUntil([&] { return asked.done; }));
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
    harness.type(QStringLiteral("  Photos "));
    harness.click(QStringLiteral("okButton"));
    ASSERT_TRUE(spinUntil([&] { return asked.done; }));
    EXPECT_EQ(asked.result, QStringLiteral("Photos"));
}

// The folder dialog answers the folder it shows, where a person went by double clicks, and
// not one of its subfolders; a subfolder the person picked by a click is answered instead.
TEST(DialogViews, TheFolderDialogAnswersTheFolderItShowsUnlessASubfolderWasPicked)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString docs = QDir(home.path()).filePath(QStringLiteral("Docs"));
    for (const char* sub : { "Alpha", "Beta" })
        ASSERT_TRUE(QDir().mkpath(QDir(docs).filePath(QString::fromLatin1(sub))));
    ASSERT_TRUE(QDir().mkpath(QDir(home.path()).filePath(QStringLiteral("Music"))));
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
    QQuickItem* window = harness.window().contentItem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked ? c.picked : "went in only");
        Running<QString> asked;
        start(chooseLocalFolder(&harness.navigator(), {}, home.path()), asked);
        ASSERT_TRUE(goInto(harness, QStringLiteral("Docs")));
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
            ASSERT_TRUE(goInto(harness, QFileInfo(c.folder).fileName()));
        }
        // The folder is shown: the row of its sibling is gone.
        const QString sibling = QFileInfo(c.folder == files ? empty : files).fileName();
        ASSERT_TRUE(spinUntil([&] { return !shownText(window, sibling); }));
        QTest::qWait(100);
        const QString label = c.acceptLabel.isEmpty() ? QStringLiteral("Open") : c.acceptLabel;
        QQuickItem* accept = shownButton(window, label);
        ASSERT_TRUE(accept);
        EXPECT_TRUE(accept->isEnabled()) << label.toStdString() << " is greyed";
        clickOn(harness, accept);
        ASSERT_TRUE(spinUntil([&] { return asked.done; }));
        EXPECT_EQ(asked.result, std::optional<QString>(c.folder));
        harness.navigator().dismissAll();
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace wendaro
