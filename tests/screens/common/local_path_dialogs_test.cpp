#include "screens/common/close_route.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/local_path_dialogs.h"
#include "screens/support/closed_folder.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Answers each dialog the navigator opens with the next step, on the next turn of the loop
// as a person would; a route with no step left stays open.
struct AnsweredDialogs {
    explicit AnsweredDialogs(AppNavigator& navigator)
    {
        QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [this](AppRoute* route) {
            opened.append(route->view());
            if (steps.isEmpty())
                return;
            std::function<void(AppRoute*)> step = steps.takeFirst();
            QTimer::singleShot(0, route, [route, step] { step(route); });
        });
    }

    QList<std::function<void(AppRoute*)>> steps;
    QStringList opened;
};

template <class State> State* stateOf(AppRoute* route)
{
    auto* state = qobject_cast<State*>(route->state());
    EXPECT_TRUE(state) << route->view().toStdString();
    return state;
}

QString freshFolder(const QString& name)
{
    const QString folder = testRoot() + QLatin1Char('/') + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

void makeFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// The save dialog answers the folder it shows joined with the name in its field, however the
// person got there; a blank name answers nothing and leaves the dialog open.
TEST(LocalPathDialogs, TheSaveDialogAnswersTheFolderShownWithTheNameInItsField)
{
    const QString folder = freshFolder(QStringLiteral("save-dialog"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Sub")));
    struct Case {
        const char* name;
        std::function<void(SaveFileDialogState&)> answer;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        { "the suggested name where it opened", [](SaveFileDialogState& dialog) { dialog.choose(); },
            QDir::home().filePath(QStringLiteral("report.pdf")) },
        { "a name typed in a subfolder gone into",
            [&](SaveFileDialogState& dialog) {
                ASSERT_TRUE(dialog.enter(folder));
                ASSERT_TRUE(dialog.enter(folder + QStringLiteral("/Sub")));
                dialog.setFileName(QStringLiteral("  report (2).pdf "));
                EXPECT_TRUE(dialog.canChoose());
                dialog.choose();
            },
            folder + QStringLiteral("/Sub/report (2).pdf") },
        { "a path typed in the field",
            [&](SaveFileDialogState& dialog) {
                dialog.setFileName(folder + QStringLiteral("/Sub/../typed.pdf"));
                dialog.choose();
            },
            folder + QStringLiteral("/typed.pdf") },
        { "a blank name, then cancelled",
            [](SaveFileDialogState& dialog) {
                QSignalSpy changes(&dialog, &FolderBrowsingDialogState::canChooseChanged);
                dialog.setFileName(QStringLiteral("   "));
                EXPECT_FALSE(dialog.canChoose());
                EXPECT_EQ(changes.size(), 1);
                dialog.choose();
                EXPECT_TRUE(isRouteShown(&dialog));
                dialog.cancel();
            },
            std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppNavigator navigator;
        AnsweredDialogs dialogs(navigator);
        dialogs.steps.append([&c](AppRoute* route) {
            SaveFileDialogState* dialog = stateOf<SaveFileDialogState>(route);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->title(), QStringLiteral("Save"));
            EXPECT_EQ(dialog->acceptLabel(), QStringLiteral("Save"));
            EXPECT_EQ(dialog->folder(), QDir::homePath());
            EXPECT_EQ(dialog->fileName(), QStringLiteral("report.pdf"));
            EXPECT_EQ(dialog->nameSelectionEnd(), 6);
            c.answer(*dialog);
        });
        EXPECT_EQ(runTask(chooseSaveFileLocation(&navigator, QStringLiteral("report.pdf"))), c.expected);
        EXPECT_EQ(dialogs.opened, QStringList { "SaveFileDialog" });
        EXPECT_TRUE(navigator.routes().isEmpty());
    }
}

// A name that leads to a folder opens that folder with the suggested name back in the field;
// a name in a folder that does not exist says so; neither closes the dialog.
TEST(LocalPathDialogs, TheSaveDialogGoesIntoAFolderNamedInItsFieldAndRefusesAMissingOne)
{
    const QString folder = freshFolder(QStringLiteral("save-into"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Docs")));
    SaveFileDialogState dialog({ {}, {}, folder, QStringLiteral("notes.txt") });
    dialog.setFileName(QStringLiteral("Docs"));
    dialog.choose();
    EXPECT_EQ(dialog.folder(), folder + QStringLiteral("/Docs"));
    EXPECT_EQ(dialog.fileName(), QStringLiteral("notes.txt"));
    EXPECT_EQ(dialog.problem(), QString());

    dialog.setFileName(QStringLiteral("Missing/notes.txt"));
    dialog.choose();
    EXPECT_EQ(dialog.folder(), folder + QStringLiteral("/Docs"));
    EXPECT_EQ(dialog.problem(), QStringLiteral("There is no folder at this path."));
    // Typing again puts the problem away.
    dialog.setFileName(QStringLiteral("notes.txt"));
    EXPECT_EQ(dialog.problem(), QString());

    dialog.setFileName(QStringLiteral("../"));
    dialog.choose();
    EXPECT_EQ(dialog.folder(), folder);
}

// A file that exists is named only once the person agrees to replace it; a "no" goes back to
// the dialog where the person was, with the name they gave.
TEST(LocalPathDialogs, AFileThatExistsIsNamedOnlyOnceTheUserAgreesToReplaceIt)
{
    const QString folder = freshFolder(QStringLiteral("save-over"));
    const QString existing = folder + QStringLiteral("/notes.txt");
    makeFile(existing);

    AppNavigator navigator;
    AnsweredDialogs dialogs(navigator);
    QStringList asked;
    dialogs.steps.append([&](AppRoute* route) {
        SaveFileDialogState* dialog = stateOf<SaveFileDialogState>(route);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(dialog->goTo(folder));
        dialog->setFileName(QStringLiteral("notes.txt"));
        dialog->choose();
    });
    const auto refuse = [&](bool replace) {
        return [&asked, replace](AppRoute* route) {
            ConfirmDialogState* question = stateOf<ConfirmDialogState>(route);
            ASSERT_TRUE(question);
            asked.append(question->title() + QStringLiteral(" | ") + question->message());
            question->answer(replace);
        };
    };
    dialogs.steps.append(refuse(false));
    dialogs.steps.append([&](AppRoute* route) {
        SaveFileDialogState* dialog = stateOf<SaveFileDialogState>(route);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->folder(), folder);
        EXPECT_EQ(dialog->fileName(), QStringLiteral("notes.txt"));
        dialog->choose();
    });
    dialogs.steps.append(refuse(true));

    EXPECT_EQ(runTask(chooseSaveFileLocation(&navigator, QStringLiteral("suggested.txt"))), existing);
    EXPECT_EQ(dialogs.opened,
        QStringList({ "SaveFileDialog", "ConfirmDialog", "SaveFileDialog", "ConfirmDialog" }));
    EXPECT_EQ(asked, QStringList({ "Overwrite file? | notes.txt", "Overwrite file? | notes.txt" }));

    // The question dismissed, then the dialog: nothing.
    dialogs.opened.clear();
    dialogs.steps.append([&](AppRoute* route) {
        if (SaveFileDialogState* dialog = stateOf<SaveFileDialogState>(route)) {
            dialog->setFileName(existing);
            dialog->choose();
        }
    });
    dialogs.steps.append([](AppRoute* route) { route->dismiss(); });
    dialogs.steps.append([](AppRoute* route) { route->dismiss(true); });
    EXPECT_EQ(runTask(chooseSaveFileLocation(&navigator, QStringLiteral("notes.txt"))), std::nullopt);
    EXPECT_EQ(dialogs.opened, QStringList({ "SaveFileDialog", "ConfirmDialog", "SaveFileDialog" }));
}

TEST(LocalPathDialogs, TheFolderDialogTakesItsButtonLabelAndStartFolderAndAnswersTheFolderOrNothing)
{
    const QString folder = freshFolder(QStringLiteral("folder-dialog"));
    for (const bool choose : { true, false }) {
        SCOPED_TRACE(choose ? "chosen" : "cancelled");
        AppNavigator navigator;
        AnsweredDialogs dialogs(navigator);
        dialogs.steps.append([&](AppRoute* route) {
            FolderPickerDialogState* dialog = stateOf<FolderPickerDialogState>(route);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->acceptLabel(), QStringLiteral("Save"));
            EXPECT_EQ(dialog->folder(), folder);
            if (choose)
                dialog->choose();
            else
                dialog->cancel();
        });
        EXPECT_EQ(runTask(chooseLocalFolder(&navigator, QStringLiteral("Save"), folder)),
            choose ? std::optional<QString>(folder) : std::nullopt);
        EXPECT_EQ(dialogs.opened, QStringList { "FolderPickerDialog" });
    }
    // Without a label or a folder: "Open", in the home folder; a start folder that is gone
    // opens the home folder too.
    for (const QString& start : { QString(), folder + QStringLiteral("/gone") }) {
        AppNavigator navigator;
        AnsweredDialogs dialogs(navigator);
        dialogs.steps.append([](AppRoute* route) {
            FolderPickerDialogState* dialog = stateOf<FolderPickerDialogState>(route);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->title(), QStringLiteral("Choose a folder"));
            EXPECT_EQ(dialog->acceptLabel(), QStringLiteral("Open"));
            EXPECT_EQ(dialog->folder(), QDir::homePath());
            dialog->cancel();
        });
        EXPECT_EQ(runTask(chooseLocalFolder(&navigator, {}, start)), std::nullopt);
    }
}

// The folder dialog answers the folder it shows, whatever it holds, unless a subfolder of it
// was picked; a pick is let go by a second click and by leaving the folder. Typed paths,
// crumbs and the way up move it; what is no folder is said and moves nothing.
TEST(LocalPathDialogs, TheFolderDialogAnswersTheFolderShownUnlessASubfolderIsPicked)
{
    const QString top = freshFolder(QStringLiteral("folder-walk"));
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/Docs/Alpha")));
    makeFile(top + QStringLiteral("/Docs/a.txt"));
    struct Case {
        const char* name;
        std::function<void(FolderPickerDialogState&)> steps;
        QString expected;
    };
    const Case cases[] = {
        { "nothing picked", [](FolderPickerDialogState&) {}, top },
        { "a subfolder picked",
            [&](FolderPickerDialogState& dialog) { dialog.pick(top + QStringLiteral("/Docs")); },
            top + QStringLiteral("/Docs") },
        { "picked twice",
            [&](FolderPickerDialogState& dialog) {
                dialog.pick(top + QStringLiteral("/Docs"));
                dialog.pick(top + QStringLiteral("/Docs"));
            },
            top },
        { "picked, then gone into another",
            [&](FolderPickerDialogState& dialog) {
                dialog.pick(top + QStringLiteral("/Docs"));
                ASSERT_TRUE(dialog.enter(top + QStringLiteral("/Docs/Alpha")));
                EXPECT_EQ(dialog.picked(), QString());
            },
            top + QStringLiteral("/Docs/Alpha") },
        { "a folder not in the one shown is not picked",
            [&](FolderPickerDialogState& dialog) { dialog.pick(top + QStringLiteral("/Docs/Alpha")); }, top },
        { "a relative path typed, then up",
            [](FolderPickerDialogState& dialog) {
                ASSERT_TRUE(dialog.goTo(QStringLiteral(" Docs/Alpha ")));
                dialog.goUp();
            },
            top + QStringLiteral("/Docs") },
        { "a crumb",
            [&](FolderPickerDialogState& dialog) {
                ASSERT_TRUE(dialog.goTo(top + QStringLiteral("/Docs/Alpha")));
                const QStringList crumbs = dialog.crumbs();
                ASSERT_GE(crumbs.size(), 3);
                EXPECT_EQ(crumbs.first(), QStringLiteral("/"));
                EXPECT_EQ(crumbs.mid(crumbs.size() - 2), QStringList({ "Docs", "Alpha" }));
                dialog.enterCrumb(int(crumbs.size()) - 2);
            },
            top + QStringLiteral("/Docs") },
        { "a file and a missing folder typed",
            [&](FolderPickerDialogState& dialog) {
                EXPECT_FALSE(dialog.goTo(top + QStringLiteral("/Docs/a.txt")));
                EXPECT_EQ(dialog.problem(), QStringLiteral("There is no folder at this path."));
                EXPECT_FALSE(dialog.goTo(QStringLiteral("Nowhere")));
                EXPECT_EQ(dialog.folder(), top);
                ASSERT_TRUE(dialog.goTo(QStringLiteral("~")));
                EXPECT_EQ(dialog.problem(), QString());
            },
            QDir::homePath() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppNavigator navigator;
        AnsweredDialogs dialogs(navigator);
        dialogs.steps.append([&c](AppRoute* route) {
            FolderPickerDialogState* dialog = stateOf<FolderPickerDialogState>(route);
            ASSERT_TRUE(dialog);
            c.steps(*dialog);
            EXPECT_TRUE(dialog->canChoose());
            dialog->choose();
        });
        EXPECT_EQ(runTask(chooseLocalFolder(&navigator, {}, top)), std::optional<QString>(c.expected));
    }
    // At the top there is no way up.
    FolderPickerDialogState atTop({ {}, {}, QStringLiteral("/"), {} });
    EXPECT_FALSE(atTop.canGoUp());
    EXPECT_EQ(atTop.crumbs(), QStringList { "/" });
}

// While a problem shows, or the path field holds a path that leads nowhere, the folder dialog
// answers nothing: neither the folder it still shows nor a folder that cannot be read. The
// problem goes when the person moves on, and the dialog answers again.
TEST(LocalPathDialogs, TheFolderDialogAnswersNothingWhileAProblemShowsOrThePathLeadsNowhere)
{
    const QString top = freshFolder(QStringLiteral("folder-refused"));
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/Docs")));
    const ClosedFolder closed(top + QStringLiteral("/Closed"));
    if (QFileInfo(closed.path).isReadable())
        GTEST_SKIP() << "file modes are not kept to here";
    const QString noFolder = QStringLiteral("There is no folder at this path.");
    const QString cannotOpen = QStringLiteral("This folder cannot be opened.");
    struct Case {
        const char* name;
        std::function<void(FolderPickerDialogState&)> refused;
        QString problem;
        // How the person moves on; then the dialog answers `answer`.
        std::function<void(FolderPickerDialogState&)> moveOn;
        QString answer;
    };
    const Case cases[] = {
        { "a missing folder typed, then Escape",
            [](FolderPickerDialogState& dialog) {
                dialog.startTypingPath();
                dialog.setTypedPath(QStringLiteral("/no/such/folder"));
                EXPECT_FALSE(dialog.acceptTypedPath());
            },
            noFolder, [](FolderPickerDialogState& dialog) { dialog.stopTypingPath(); }, top },
        { "a missing folder typed, then the path edited",
            [](FolderPickerDialogState& dialog) {
                dialog.startTypingPath();
                dialog.setTypedPath(QStringLiteral("Nowhere"));
                dialog.choose();
            },
            noFolder,
            [&](FolderPickerDialogState& dialog) {
                dialog.setTypedPath(QStringLiteral("Docs/"));
                EXPECT_EQ(dialog.problem(), QString());
            },
            top + QStringLiteral("/Docs") },
        { "a folder that cannot be read typed",
            [&](FolderPickerDialogState& dialog) {
                dialog.startTypingPath();
                dialog.setTypedPath(closed.path);
                EXPECT_FALSE(dialog.canChoose()) << "before Enter";
                EXPECT_FALSE(dialog.acceptTypedPath());
            },
            cannotOpen, [](FolderPickerDialogState& dialog) { dialog.stopTypingPath(); }, top },
        { "a folder that cannot be read clicked twice",
            [&](FolderPickerDialogState& dialog) {
                dialog.pick(closed.path);
                EXPECT_EQ(dialog.picked(), QString());
                EXPECT_EQ(dialog.highlighted(), closed.path);
                EXPECT_FALSE(dialog.enter(closed.path));
                dialog.activate();
            },
            cannotOpen,
            [&](FolderPickerDialogState& dialog) { dialog.highlight(top + QStringLiteral("/Docs")); },
            top + QStringLiteral("/Docs") },
        { "a folder that closed while it was shown",
            [&](FolderPickerDialogState& dialog) {
                ASSERT_TRUE(dialog.enter(top + QStringLiteral("/Docs")));
                QFile::setPermissions(top + QStringLiteral("/Docs"), {});
                dialog.choose();
                QFile::setPermissions(
                    top + QStringLiteral("/Docs"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            },
            cannotOpen, [](FolderPickerDialogState& dialog) { dialog.goUp(); }, top },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppNavigator navigator;
        AnsweredDialogs dialogs(navigator);
        dialogs.steps.append([&c](AppRoute* route) {
            FolderPickerDialogState* dialog = stateOf<FolderPickerDialogState>(route);
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(dialog->canChoose());
            c.refused(*dialog);
            EXPECT_EQ(dialog->problem(), c.problem);
            EXPECT_FALSE(dialog->canChoose());
            dialog->choose();
            dialog->activate();
            EXPECT_TRUE(isRouteShown(dialog)) << "answered while the problem showed";
            c.moveOn(*dialog);
            EXPECT_EQ(dialog->problem(), QString());
            EXPECT_TRUE(dialog->canChoose());
            dialog->choose();
        });
        EXPECT_EQ(runTask(chooseLocalFolder(&navigator, {}, top)), std::optional<QString>(c.answer));
    }
}

// The save dialog saves only into a folder it can show and write to: not after a wrong typed
// path, not into a folder that cannot be read or written. A whole path typed in the path
// field, an existing folder and a new name, saves there at once; a typed folder is gone to.
TEST(LocalPathDialogs, TheSaveDialogSavesAtAWholePathTypedAndNeverIntoAFolderItCannotUse)
{
    const QString top = freshFolder(QStringLiteral("save-typed"));
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/Docs")));
    const QString readOnly = top + QStringLiteral("/ReadOnly");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    const auto writable = qScopeGuard(
        [&] { QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    const ClosedFolder closed(top + QStringLiteral("/Closed"));
    if (QFileInfo(closed.path).isReadable() || QFileInfo(readOnly).isWritable())
        GTEST_SKIP() << "file modes are not kept to here";
    struct Case {
        const char* name;
        QString typed;
        // Whether SAVE may be pressed while the path field holds it.
        bool answerable;
        // Enter in the path field: the answer, or none with the problem shown or the folder
        // gone to.
        std::optional<QString> answer;
        QString problem;
        QString folderAfter;
    };
    const Case cases[] = {
        { "a new name in an existing folder", top + QStringLiteral("/Docs/new.txt"), true,
            top + QStringLiteral("/Docs/new.txt"), {}, {} },
        { "a name from the home folder", QStringLiteral("~/typed-home.txt"), true,
            QDir::home().filePath(QStringLiteral("typed-home.txt")), {}, {} },
        { "a relative name", QStringLiteral("Docs/../rel.txt"), true, top + QStringLiteral("/rel.txt"), {},
            {} },
        { "a folder", QStringLiteral("Docs"), true, std::nullopt, {}, top + QStringLiteral("/Docs") },
        { "a name in a missing folder", QStringLiteral("Missing/new.txt"), false, std::nullopt,
            QStringLiteral("There is no folder at this path."), top },
        { "a missing folder", QStringLiteral("/no/such/folder/"), false, std::nullopt,
            QStringLiteral("There is no folder at this path."), top },
        { "a name in a folder that cannot be read", closed.path + QStringLiteral("/new.txt"), false,
            std::nullopt, QStringLiteral("This folder cannot be opened."), top },
        { "a name in a folder that cannot be written", readOnly + QStringLiteral("/new.txt"), true,
            std::nullopt, QStringLiteral("Files cannot be saved in this folder."), top },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppNavigator navigator;
        AnsweredDialogs dialogs(navigator);
        dialogs.steps.append([&c, &top](AppRoute* route) {
            SaveFileDialogState* dialog = stateOf<SaveFileDialogState>(route);
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(dialog->enter(top));
            dialog->startTypingPath();
            EXPECT_EQ(dialog->typedPath(), top);
            dialog->setTypedPath(c.typed);
            EXPECT_EQ(dialog->canChoose(), c.answerable);
            dialog->acceptTypedPath();
            if (c.answer)
                return;
            EXPECT_EQ(dialog->problem(), c.problem);
            EXPECT_EQ(dialog->folder(), c.folderAfter);
            EXPECT_EQ(dialog->typingPath(), !c.problem.isEmpty());
            EXPECT_EQ(dialog->canChoose(), c.problem.isEmpty());
            dialog->choose();
            EXPECT_EQ(isRouteShown(dialog), !c.problem.isEmpty()) << "saved in spite of the problem";
            if (isRouteShown(dialog))
                dialog->cancel();
        });
        const std::optional<QString> saved
            = runTask(chooseSaveFileLocation(&navigator, QStringLiteral("a.txt")));
        if (c.answer)
            EXPECT_EQ(saved, c.answer);
        else if (c.problem.isEmpty())
            EXPECT_EQ(saved, std::optional<QString>(c.folderAfter + QStringLiteral("/a.txt")));
        else
            EXPECT_EQ(saved, std::nullopt);
    }

    // The folder shown cannot be written to: SAVE says so, and the name's next edit puts it away.
    SaveFileDialogState dialog({ {}, {}, readOnly, QStringLiteral("a.txt") });
    dialog.choose();
    EXPECT_EQ(dialog.problem(), QStringLiteral("Files cannot be saved in this folder."));
    EXPECT_FALSE(dialog.canChoose());
    dialog.setFileName(QStringLiteral("b.txt"));
    EXPECT_TRUE(dialog.canChoose());
}

// The arrow keys go to a row and Enter into its folder; Enter with no row gone to answers as
// the confirm button does. In the save dialog a file's row puts its name in the field.
TEST(LocalPathDialogs, EnterGoesIntoTheFolderOfTheRowGoneToOrAnswersTheFolderShown)
{
    const QString top = freshFolder(QStringLiteral("keys"));
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/Docs/Alpha")));
    makeFile(top + QStringLiteral("/old.txt"));

    FolderPickerDialogState folders({ {}, {}, top, {} });
    folders.highlight(top + QStringLiteral("/Docs"));
    EXPECT_EQ(folders.picked(), top + QStringLiteral("/Docs"));
    folders.activate();
    EXPECT_EQ(folders.folder(), top + QStringLiteral("/Docs"));
    EXPECT_EQ(folders.highlighted(), QString());
    EXPECT_EQ(folders.picked(), QString());

    SaveFileDialogState save({ {}, {}, top, QStringLiteral("new.txt") });
    save.highlight(top + QStringLiteral("/old.txt"));
    EXPECT_EQ(save.fileName(), QStringLiteral("old.txt"));
    save.highlight(top + QStringLiteral("/Docs"));
    EXPECT_EQ(save.fileName(), QStringLiteral("old.txt"));
    save.activate();
    EXPECT_EQ(save.folder(), top + QStringLiteral("/Docs"));
}

// Where no navigator is left (a test without a window, a page that went away), nothing is
// shown and nothing is chosen; a navigator that goes while its dialog is open answers nothing.
TEST(LocalPathDialogs, WithoutANavigatorNothingIsShownOrChosen)
{
    const QPointer<AppNavigator> none;
    EXPECT_EQ(runTask(chooseSaveFileLocation(none, QStringLiteral("a.txt"))), std::nullopt);
    EXPECT_EQ(runTask(chooseLocalFolder(none, QStringLiteral("Save"))), std::nullopt);
    EXPECT_EQ(runTask(chooseLocalFiles(none, QStringLiteral("Add files to upload"))), QStringList());

    auto navigator = std::make_unique<AppNavigator>();
    auto outcome = std::make_shared<TaskOutcome<std::optional<QString>>>();
    collectTask(chooseSaveFileLocation(navigator.get(), QStringLiteral("a.txt")), outcome);
    ASSERT_EQ(navigator->routes().size(), 1);
    EXPECT_FALSE(outcome->done);
    navigator.reset();
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(*outcome->value, std::nullopt);
}

} // namespace
} // namespace wendaro
