#include "screens/common/close_route.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/local_path_dialogs.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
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
