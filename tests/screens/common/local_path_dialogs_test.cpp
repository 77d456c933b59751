#include "screens/common/confirm_dialog.h"
#include "screens/common/local_path_dialogs.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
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

TEST(LocalPathDialogs, TheSaveDialogOpensAtHomeWithTheNameAndAnswersTheChosenPathOrNothing)
{
    const QString folder = freshFolder(QStringLiteral("save-dialog"));
    const QString target = folder + QStringLiteral("/report (2).pdf");
    struct Case {
        const char* name;
        std::function<void(SaveFileDialogState&)> answer;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        { "chosen", [&](SaveFileDialogState& dialog) { dialog.choose(QUrl::fromLocalFile(target)); },
            target },
        { "cancelled", [](SaveFileDialogState& dialog) { dialog.cancel(); }, std::nullopt },
        { "not a file of this computer",
            [](SaveFileDialogState& dialog) {
                dialog.choose(QUrl(QStringLiteral("https://example.org/x.pdf")));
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
            EXPECT_EQ(dialog->currentFolder(), QUrl::fromLocalFile(QDir::homePath()));
            EXPECT_EQ(dialog->selectedFile(), QUrl::fromLocalFile(QDir::home().filePath("report.pdf")));
            c.answer(*dialog);
        });
        EXPECT_EQ(runTask(chooseSaveFileLocation(&navigator, QStringLiteral("report.pdf"))), c.expected);
        EXPECT_EQ(dialogs.opened, QStringList { "SaveFileDialog" });
        EXPECT_TRUE(navigator.routes().isEmpty());
    }
}

// The toolkit's dialog names a file that exists without a word; the question comes after
// it, and a "no" goes back to the dialog where the user was, as the desktop's dialog does.
TEST(LocalPathDialogs, AFileThatExistsIsNamedOnlyOnceTheUserAgreesToReplaceIt)
{
    const QString folder = freshFolder(QStringLiteral("save-over"));
    const QString existing = folder + QStringLiteral("/notes.txt");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    AppNavigator navigator;
    AnsweredDialogs dialogs(navigator);
    QStringList asked;
    // A folder's name typed in opens that folder with the suggested name.
    dialogs.steps.append([&](AppRoute* route) {
        if (SaveFileDialogState* dialog = stateOf<SaveFileDialogState>(route))
            dialog->choose(QUrl::fromLocalFile(folder));
    });
    dialogs.steps.append([&](AppRoute* route) {
        SaveFileDialogState* dialog = stateOf<SaveFileDialogState>(route);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->currentFolder(), QUrl::fromLocalFile(folder));
        EXPECT_EQ(dialog->selectedFile(), QUrl::fromLocalFile(folder + QStringLiteral("/suggested.txt")));
        dialog->choose(QUrl::fromLocalFile(existing));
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
        EXPECT_EQ(dialog->currentFolder(), QUrl::fromLocalFile(folder));
        EXPECT_EQ(dialog->selectedFile(), QUrl::fromLocalFile(existing));
        dialog->choose(QUrl::fromLocalFile(existing));
    });
    dialogs.steps.append(refuse(true));

    EXPECT_EQ(runTask(chooseSaveFileLocation(&navigator, QStringLiteral("suggested.txt"))), existing);
    EXPECT_EQ(dialogs.opened,
        QStringList(
            { "SaveFileDialog", "SaveFileDialog", "ConfirmDialog", "SaveFileDialog", "ConfirmDialog" }));
    EXPECT_EQ(asked, QStringList({ "Overwrite file? | notes.txt", "Overwrite file? | notes.txt" }));

    // The question dismissed, then the dialog: nothing.
    dialogs.opened.clear();
    dialogs.steps.append([&](AppRoute* route) {
        if (SaveFileDialogState* dialog = stateOf<SaveFileDialogState>(route))
            dialog->choose(QUrl::fromLocalFile(existing));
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
            EXPECT_EQ(dialog->currentFolder(), QUrl::fromLocalFile(QDir::homePath()));
            if (choose)
                dialog->choose(QUrl::fromLocalFile(folder));
            else
                dialog->cancel();
        });
        EXPECT_EQ(runTask(chooseLocalFolder(&navigator, QStringLiteral("Save"), QDir::homePath())),
            choose ? std::optional<QString>(folder) : std::nullopt);
        EXPECT_EQ(dialogs.opened, QStringList { "FolderPickerDialog" });
    }
    // Without a label or a folder, the toolkit's own are kept.
    AppNavigator navigator;
    AnsweredDialogs dialogs(navigator);
    dialogs.steps.append([](AppRoute* route) {
        FolderPickerDialogState* dialog = stateOf<FolderPickerDialogState>(route);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->acceptLabel(), QString());
        EXPECT_TRUE(dialog->currentFolder().isEmpty());
        dialog->cancel();
    });
    EXPECT_EQ(runTask(chooseLocalFolder(&navigator)), std::nullopt);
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
