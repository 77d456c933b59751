/*
 * Exercises FileBrowserActions without any UI: which menu items apply, and how open, rename,
 * delete, new folder and upload behave when they succeed, fail, overlap or outlive their page. The
 * fixture joins a real download manager, navigator and snack bar to a fake source, a fake page and
 * scripted dialogs. A typical test scripts answers and failures, awaits an action, and then
 * compares the questions asked, the requests sent, the edits to the page and the text shown.
 * Answers and failures are consumed in order, so they must be listed in the order the actions will
 * need them.
 */
#include "hosting/files/file_host_error.h"
#include "screens/browser/fake_actions_source.h"
#include "screens/browser/file_browser_actions.h"
#include "screens/common/action_launcher.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "transfers/api/remote_api_exception.h"
#include "transfers/downloads/scripted_file_actions_page.h"

#include <gtest/gtest.h>
#include <QFile>

namespace wendaro {
namespace {

using namespace wendaro::testing;

const FileRootDto kRoot { QStringLiteral("r"), QStringLiteral("Photos"), std::nullopt };

// The modification time is fixed at 1, so two calls with the same path describe the same version
// of a file. The extension is taken from the whole path, so paths given here should contain a dot.
FileEntryDto file(const QString& path, std::optional<qint64> size = 4)
{
    return FileEntryDto(kRoot.id, path, path.section(QLatin1Char('/'), -1), FileEntryKind::file,
        path.section(QLatin1Char('.'), -1), size, 1);
}

// An empty path stands for the root folder itself, which has no name of its own.
FileEntryDto folder(const QString& path)
{
    return FileEntryDto(
        kRoot.id, path, path.section(QLatin1Char('/'), -1), FileEntryKind::directory, QString());
}

// Builds a host's refusal to use its trash. With an empty token the details object lacks the key
// altogether, which is how a host that offers no permanent retry looks.
std::exception_ptr hostRefusesTrash(const QString& token)
{
    JsonValue details = JsonValue::object();
    if (!token.isEmpty())
        details.insert(QStringLiteral("permanentRetryToken"), JsonValue(token));
    return std::make_exception_ptr(RemoteApiException(
        QStringLiteral("trash-unavailable"), QStringLiteral("Trash is unavailable"), details));
}

// Starts in the folder "docs" of root "r" with a.txt, b.txt and the folder sub shown, in that
// order; tests rely on these positions. The host is writable, uses the trash and opens files on
// the second tap unless a test says otherwise.
struct FileBrowserActionsTest : ::testing::Test {
    // The page of the file actions: shown while the host is mounted, its messages in the
    // test's snack bar.
    class HostPage final : public ScriptedFileActionsPage {
    public:
        explicit HostPage(FileBrowserActionsTest& test)
            : m_test(test)
        {
        }
        // Read at each call, so a test can make the page disappear halfway through an action.
        bool isShown() const override { return m_test.host.mounted; }
        void showError(QString text) override { m_test.snackBar.showErrorSnackBar(text); }
        void showFailure(std::exception_ptr failure) override
        {
            m_test.snackBar.showErrorSnackBar(personFailureText(failure));
        }

    private:
        FileBrowserActionsTest& m_test;
    };

    explicit FileBrowserActionsTest(bool local = false)
        : source(std::make_shared<FakeActionsSource>())
        , downloads(source, nullptr)
        , dialogs(navigator)
    {
        // Set before the file actions and the browser actions are built on the source, so they see
        // the right kind of source from the start.
        source->local = local;
        host.rootList = { kRoot };
        host.place = BrowserPlace { kRoot.id, QStringLiteral("docs") };
        host.entries = { file(QStringLiteral("docs/a.txt")), file(QStringLiteral("docs/b.txt")),
            folder(QStringLiteral("docs/sub")) };
        DownloadedFileActionsPlatform platform;
        platform.openLocalFile = [this](QString path) -> QCoro::Task<bool> {
            // Records the path instead of launching a program, and reports success.
            opened.append(path);
            co_return true;
        };
        fileActions = std::make_shared<DownloadedFileActions>(
            source, downloads, host.rootList, std::make_shared<HostPage>(*this), platform);
        FileBrowserActionsDeps deps;
        deps.source = source;
        deps.downloads = &downloads;
        deps.fileActions = fileActions;
        deps.navigator = &navigator;
        deps.snackBar = &snackBar;
        // Stands in for the upload page. It notes each request as root, folder, number of files
        // and whether a callback came along, as in "r:docs:2:cache", and answers with whatever
        // `uploaded` holds.
        deps.openUploadPage = [this](UploadPageRequest request) -> QCoro::Task<QList<FileEntryDto>> {
            uploadRequests.append(request.root.id + QLatin1Char(':') + request.relativePath + QLatin1Char(':')
                + QString::number(request.items.size()) + (request.onUploaded ? ":cache" : ""));
            const QList<FileEntryDto> answer = uploaded;
            co_return answer;
        };
        actions = std::make_unique<FileBrowserActions>(deps, host);
    }
    ~FileBrowserActionsTest() override
    {
        // The actions hold a raw pointer to the download manager, so they go first; the manager is
        // then closed and awaited while the members it may still use exist.
        actions.reset();
        awaitTask(downloads.closeDownloadManager());
    }

    // Turns the menu into names, so a mismatch prints readable text.
    QStringList menuOf(const FileEntryDto& entry)
    {
        QStringList names;
        for (EntryMenuItem item : actions->menuItems(entry))
            names.append(entryMenuItemName(item));
        return names;
    }
    // Empty when nothing is shown or when the message is not an error, so comparing with an empty
    // string checks that no error is visible.
    QString errorShown() const
    {
        return snackBar.visible() && snackBar.isError() ? snackBar.message() : QString();
    }

    testing::CapturedLog log;
    std::shared_ptr<FakeActionsSource> source;
    DownloadManager downloads;
    AppNavigator navigator;
    SnackBarService snackBar;
    // Declared after the navigator because its constructor connects to it; members are initialised
    // in declaration order.
    ScriptedDialogs dialogs;
    FakeBrowserHost host;
    std::shared_ptr<DownloadedFileActions> fileActions;
    std::unique_ptr<FileBrowserActions> actions;
    QStringList opened;
    QStringList uploadRequests;
    QList<FileEntryDto> uploaded;
};

// The same fixture with a source that is this computer itself, where deletes run into local errors
// instead of a host's answers.
struct LocalFileBrowserActionsTest : FileBrowserActionsTest {
    LocalFileBrowserActionsTest()
        : FileBrowserActionsTest(true)
    {
    }
};

TEST(EntryMenu, OffersTheItemsThatApplyInTheirOrder)
{
    // The context values are, in order: remote source, writing possible, sharing possible, and the
    // state of the entry's download, where {} means none.
    struct Case {
        const char* name;
        bool folderEntry;
        EntryMenuContext context;
        QStringList expected;
    };
    const auto names
        = [](const char* text) { return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts); };
    // The first slot changes with the download: none gives "download", failed "retry", completed
    // "open", and a running one leaves it out. Folders get no "save" and no "share", so the local
    // folder at the roots level ends up with an empty menu although sharing is possible.
    const Case cases[] = {
        { "remote file, nothing downloaded", false, { true, true, false, {} },
            names("download save rename delete") },
        { "remote file, download failed", false, { true, true, false, DownloadStatus::failed },
            names("retry save rename delete") },
        { "remote file, downloaded", false, { true, true, false, DownloadStatus::completed },
            names("open save rename delete") },
        { "remote file, downloading", false, { true, true, false, DownloadStatus::downloading },
            names("save rename delete") },
        { "remote folder", true, { true, true, false, {} }, names("download rename delete") },
        { "remote file, read only", false, { true, false, false, {} }, names("download save") },
        { "remote root entry", true, { true, false, false, {} }, names("download") },
        { "local file with sharing", false, { false, true, true, {} }, names("share rename delete") },
        { "local file, read only, no sharing", false, { false, false, false, {} }, names("") },
        { "local folder at the roots level", true, { false, false, true, {} }, names("") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileEntryDto entry
            = c.folderEntry ? folder(QStringLiteral("x")) : file(QStringLiteral("x.txt"));
        QStringList shown;
        for (EntryMenuItem item : entryMenuItems(entry, c.context))
            shown.append(entryMenuItemName(item));
        EXPECT_EQ(shown, c.expected);
    }
    EXPECT_EQ(entryMenuItemLabel(EntryMenuItem::retry), QStringLiteral("Retry download"));
    EXPECT_EQ(entryMenuItemLabel(EntryMenuItem::delete_), QStringLiteral("Delete"));
    // The enum value has a trailing underscore because delete is a keyword, but its name for QML
    // is plain "delete". Unknown names give nullopt and no default item.
    EXPECT_EQ(entryMenuItemFromName(QStringLiteral("delete")), EntryMenuItem::delete_);
    EXPECT_EQ(entryMenuItemFromName(QStringLiteral("format")), std::nullopt);
}

TEST_F(FileBrowserActionsTest, TheMenuFollowsTheDownloadOfTheSameVersion)
{
    const FileEntryDto entry = file(QStringLiteral("docs/a.txt"));
    EXPECT_EQ(menuOf(entry), QStringList({ "download", "save", "rename", "delete" }));
    const std::optional<QString> path = awaitTask(downloads.ensureDownloaded(kRoot, entry));
    ASSERT_TRUE(path);
    EXPECT_EQ(menuOf(entry), QStringList({ "open", "save", "rename", "delete" }));
    // A newer version on the host is not the one downloaded.
    FileEntryDto newer = entry;
    // The finished download belongs to modification time 1, so the same path with time 2 counts as
    // not downloaded.
    newer.modifiedMs = 2;
    EXPECT_EQ(menuOf(newer).first(), QStringLiteral("download"));
    // A copy deleted behind the manager's back downloads again.
    QFile::remove(*path);
    EXPECT_EQ(menuOf(entry).first(), QStringLiteral("download"));

    // Makes the next content request fail, which leaves b.txt with a failed download and so with
    // "retry" in its menu.
    source->script = { FakeContent({}, std::nullopt, QStringLiteral("entry-unavailable")) };
    const FileEntryDto other = file(QStringLiteral("docs/b.txt"));
    EXPECT_EQ(awaitTask(downloads.ensureDownloaded(kRoot, other)), std::nullopt);
    EXPECT_EQ(menuOf(other).first(), QStringLiteral("retry"));

    const QVariantList menu = actions->entryMenu(entryKey(other));
    // Retry, save, rename and delete; the last is marked destructive so the view can set it apart.
    ASSERT_EQ(menu.size(), 4);
    EXPECT_EQ(menu.first().toMap().value(QStringLiteral("label")), QStringLiteral("Retry download"));
    EXPECT_TRUE(menu.last().toMap().value(QStringLiteral("destructive")).toBool());
}

TEST_F(FileBrowserActionsTest, AReadOnlyPairingOrTheRootsLevelOffersNoWriteAction)
{
    for (const bool rootsLevel : { false, true }) {
        SCOPED_TRACE(rootsLevel ? "roots level" : "read only");
        // The two rounds block writing in different ways: first a folder without the write right,
        // then the write right without any folder, since an empty place means the list of roots.
        host.writable = rootsLevel;
        host.place = rootsLevel ? BrowserPlace {} : BrowserPlace { kRoot.id, QStringLiteral("docs") };
        host.selecting = true;
        host.selected = { file(QStringLiteral("docs/a.txt")) };
        EXPECT_FALSE(actions->writePossible());
        EXPECT_EQ(menuOf(file(QStringLiteral("docs/a.txt"))), QStringList({ "download", "save" }));
        EXPECT_FALSE(actions->selectionActions().value(QStringLiteral("delete")).toBool());
        EXPECT_TRUE(actions->selectionActions().value(QStringLiteral("download")).toBool());

        // Calls the actions directly, as if a stale button had been pressed: they have to refuse
        // by themselves and not rely on the menu hiding them. A dialog would show up in `asked`
        // even though the empty script dismisses it.
        awaitTask(actions->createFolder());
        awaitTask(actions->renameEntry(file(QStringLiteral("docs/a.txt"))));
        awaitTask(actions->deleteEntry(file(QStringLiteral("docs/a.txt"))));
        awaitTask(actions->deleteSelectedEntries());
        EXPECT_TRUE(dialogs.asked.isEmpty());
        EXPECT_TRUE(source->calls.isEmpty());
    }
}

TEST_F(FileBrowserActionsTest, OpeningAFileDownloadsItFirstAndOpensItOnTheNextTap)
{
    const FileEntryDto entry = file(QStringLiteral("docs/a.txt"));
    // The first open only starts the download and returns, so nothing is opened yet and the
    // completion has to be waited for separately.
    awaitTask(actions->openEntry(entry));
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_TRUE(downloads.findDownloadTask(entry));
    ASSERT_TRUE(
        spinUntil([&] { return downloads.findDownloadTask(entry)->status == DownloadStatus::completed; }));
    awaitTask(actions->openEntry(entry));
    // What is opened is the local copy, not the path on the host.
    EXPECT_EQ(opened, QStringList({ *downloads.findDownloadTask(entry)->localPath }));
}

TEST_F(FileBrowserActionsTest, WithSingleClickOnlyTheLatestOpenActsWhenItsDownloadEnds)
{
    host.singleClick = true;
    // Held content does not finish until release() is called, so both opens are under way before
    // any download can end.
    FakeContent held({ QByteArray("data") }, 4, std::nullopt, true);
    source->script = { held };
    auto first = actions->openEntry(file(QStringLiteral("docs/a.txt")));
    // This second open supersedes the first. Both tasks are kept so that each can be awaited;
    // a.txt may finish downloading, but it must not open.
    auto second = actions->openEntry(file(QStringLiteral("docs/b.txt")));
    source->release();
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().endsWith(QStringLiteral("/b.txt")));
}

TEST_F(FileBrowserActionsTest, OpeningAFolderEntersItAndSelectionModeOnlyToggles)
{
    awaitTask(actions->openEntry(folder(QStringLiteral("docs/sub"))));
    // At the roots level a folder with an empty path is a root, and it is entered under the root's
    // title: "r::Photos" is root, empty path, title.
    host.place = {};
    awaitTask(actions->openEntry(folder(QString())));
    EXPECT_EQ(host.entered, QStringList({ "r:docs/sub:sub", "r::Photos" }));

    // While one folder opens another is not, and the person is told which one was not.
    host.opening = entryKey(folder(QStringLiteral("docs/sub")));
    // The message names the folder that was refused, not the one being opened, and it is a plain
    // notice and not an error.
    awaitTask(actions->openEntry(folder(QStringLiteral("docs/other"))));
    EXPECT_EQ(host.entered.size(), 2);
    EXPECT_TRUE(snackBar.visible());
    EXPECT_FALSE(snackBar.isError());
    EXPECT_EQ(snackBar.message(), QStringLiteral("other: Another request is in progress"));
    snackBar.close();
    // With the page gone the same refusal must stay silent. The snack bar was closed just before,
    // so an old message cannot be mistaken for a new one.
    host.mounted = false;
    awaitTask(actions->openEntry(folder(QStringLiteral("docs/other"))));
    EXPECT_FALSE(snackBar.visible()) << "nothing is told on a page that is gone";
    host.mounted = true;
    host.opening.reset();

    host.selecting = true;
    // In selection mode a tap adds the file and the folder to the selection; it neither starts a
    // download nor enters the folder, so `entered` still has its two items.
    awaitTask(actions->openEntry(file(QStringLiteral("docs/a.txt"))));
    awaitTask(actions->openEntry(folder(QStringLiteral("docs/sub"))));
    EXPECT_EQ(host.selected.size(), 2);
    EXPECT_EQ(host.entered.size(), 2);
    EXPECT_FALSE(downloads.findDownloadTask(file(QStringLiteral("docs/a.txt"))));
}

TEST_F(FileBrowserActionsTest, RenameAsksWithTheNameSelectedAndSendsOnlyAChange)
{
    const FileEntryDto entry = file(QStringLiteral("docs/a.txt"));
    // Three rounds: dismissed, submitted with the name unchanged, and submitted with a new name.
    // Only the last may reach the source.
    dialogs.answers = { QStringLiteral("dismiss"), QStringLiteral("a.txt"), QStringLiteral("c.txt") };
    for (int i = 0; i < 3; ++i)
        awaitTask(actions->renameEntry(entry));
    // The trailing range is the preselected text: 0-1 covers the "a" of "a.txt", so typing
    // replaces the name and keeps the extension.
    EXPECT_EQ(dialogs.asked.first(), QStringLiteral("Rename | New name | a.txt | 0-1"));
    ASSERT_EQ(source->calls.size(), 1);
    EXPECT_EQ(source->calls.first().argument, QStringLiteral("c.txt"));
    EXPECT_EQ(host.entries.first().relativePath, QStringLiteral("docs/c.txt"));
    // The renamed entry is revealed by its new key, since the old one no longer matches anything
    // in the list.
    EXPECT_EQ(host.revealed, QStringList({ entryKey(kRoot.id, QStringLiteral("docs/c.txt")) }));
    EXPECT_EQ(host.loads, 1);

    dialogs.answers = { QStringLiteral("dismiss") };
    awaitTask(actions->renameEntry(folder(QStringLiteral("docs/sub"))));
    // For a folder the prompt opens with the cursor after "sub" and nothing selected.
    EXPECT_EQ(dialogs.asked.last(), QStringLiteral("Rename | New name | sub | 3-3"));
}

TEST_F(FileBrowserActionsTest, RenameKeepsADownloadedCopyWithTheRenamedEntry)
{
    const FileEntryDto entry = file(QStringLiteral("docs/a.txt"));
    // The file needs a finished download before the rename, as the test is about what becomes of
    // that copy.
    ASSERT_TRUE(awaitTask(downloads.ensureDownloaded(kRoot, entry)));
    dialogs.answers = { QStringLiteral("c.txt") };
    awaitTask(actions->renameEntry(entry));
    // Looked up with the entry the page holds after the rename: the download must be found under
    // the new path, and its local file must carry the new name as well.
    const auto task = downloads.findDownloadTask(host.entries.first());
    ASSERT_TRUE(task);
    EXPECT_EQ(task->status, DownloadStatus::completed);
    EXPECT_TRUE(task->localPath->endsWith(QStringLiteral("/c.txt")));
}

TEST_F(FileBrowserActionsTest, FailedRenamesAndNewFoldersShowTheirReason)
{
    struct Case {
        const char* name;
        std::exception_ptr failure;
        QString shown;
    };
    // The first two kinds of exception carry a text or code that is shown as it is; the third is
    // foreign to the app and must not leak its wording into the snack bar.
    const Case cases[] = {
        { "host",
            std::make_exception_ptr(
                RemoteApiException(QStringLiteral("entry-exists"), QStringLiteral("Exists"))),
            QStringLiteral("Exists") },
        { "this computer", std::make_exception_ptr(FileHostError(QStringLiteral("entry-busy"))),
            QStringLiteral("entry-busy") },
        // Not a person's text: they read the generic one, the log gets the detail.
        { "anything else", std::make_exception_ptr(std::runtime_error("Disk on fire")),
            QStringLiteral("Error") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool rename : { true, false }) {
            // Closed before each attempt, so an error left from the previous one cannot satisfy
            // the check.
            snackBar.close();
            source->failures = { c.failure };
            // One answer serves both branches, because each opens a single text prompt.
            dialogs.answers = { QStringLiteral("new") };
            if (rename)
                awaitTask(actions->renameEntry(file(QStringLiteral("docs/a.txt"))));
            else
                awaitTask(actions->createFolder());
            EXPECT_EQ(errorShown(), c.shown);
        }
    }
    // The log entry has to name the action as well as the cause, so that the generic "Error" on
    // screen can be traced.
    EXPECT_TRUE(log.has({ "Renaming failed", "Disk on fire" })) << log.text().toStdString();
    EXPECT_TRUE(log.has({ "Creating a folder failed", "Disk on fire" }));
    // A failed change leaves the listing as it was, so there is no reason to load it again.
    EXPECT_EQ(host.loads, 0);
}

TEST_F(FileBrowserActionsTest, ActionsOnOneEntryOverlapAndARefusedOneIsTold)
{
    // A rename, a second rename and a delete of the same file while the first still runs:
    // each one reaches the source, and what the source refuses is shown.
    const FileEntryDto entry = file(QStringLiteral("docs/a.txt"));
    source->gate = CompletionSignal();
    // Handed out in call order: the first rename succeeds, the second is refused and the delete
    // succeeds. A null entry means success.
    source->failures = { nullptr,
        std::make_exception_ptr(RemoteApiException(QStringLiteral("not-found"), QStringLiteral("Gone"))),
        nullptr };
    dialogs.answers = { QStringLiteral("c.txt"), QStringLiteral("d.txt"), QStringLiteral("yes") };
    auto first = actions->renameEntry(entry);
    auto second = actions->renameEntry(entry);
    auto removal = actions->deleteEntry(entry);
    // With the gate still closed, three recorded calls prove that no action waits for another one
    // on the same entry.
    ASSERT_TRUE(spinUntil([&] { return source->calls.size() == 3; }));
    EXPECT_EQ(source->calls[0].argument, QStringLiteral("c.txt"));
    EXPECT_EQ(source->calls[1].argument, QStringLiteral("d.txt"));
    EXPECT_EQ(source->calls[2].op, QStringLiteral("delete"));
    source->gate->complete();
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    awaitTask(std::move(removal));
    // The two successes must not cover up the refusal of the second rename.
    EXPECT_EQ(errorShown(), QStringLiteral("Gone"));
}

TEST_F(FileBrowserActionsTest, ANewFolderIsAddedShownAndListed)
{
    // Three rounds: an empty name, a dismissal and a real name. The first two must send nothing,
    // so one call is left to check.
    dialogs.answers = { QString(), QStringLiteral("dismiss"), QStringLiteral("Trips") };
    for (int i = 0; i < 3; ++i)
        awaitTask(actions->createFolder());
    EXPECT_EQ(dialogs.asked.first(), QStringLiteral("New folder | Folder name |  | 0-0"));
    ASSERT_EQ(source->calls.size(), 1);
    // For a new folder the recorded path is the parent it is created in; the name travels as the
    // argument.
    EXPECT_EQ(source->calls.first().path, QStringLiteral("docs"));
    EXPECT_EQ(host.entries.last().relativePath, QStringLiteral("docs/Trips"));
    EXPECT_EQ(host.revealed, QStringList({ entryKey(kRoot.id, QStringLiteral("docs/Trips")) }));
    EXPECT_EQ(host.loads, 1);
}

TEST_F(FileBrowserActionsTest, AnAnswerAfterTheUserMovedOnGoesToItsOwnFolderNotToTheNewListing)
{
    source->gate = CompletionSignal();
    // Listed in the order the dialogs open: the delete's confirmation, the rename's prompt, the
    // new folder's prompt.
    dialogs.answers = { QStringLiteral("yes"), QStringLiteral("c.txt"), QStringLiteral("Trips") };
    auto removal = actions->deleteEntry(file(QStringLiteral("docs/a.txt")));
    auto rename = actions->renameEntry(file(QStringLiteral("docs/b.txt")));
    auto creation = actions->createFolder();
    ASSERT_TRUE(spinUntil([&] { return source->calls.size() == 3; }));
    // The user goes down into "docs/sub" while the three requests wait at the gate, so their
    // answers belong to a folder that is no longer shown.
    host.place = BrowserPlace { kRoot.id, QStringLiteral("docs/sub") };
    source->gate->complete();
    awaitTask(std::move(removal));
    awaitTask(std::move(rename));
    awaitTask(std::move(creation));
    // The fake host still holds its original three entries, because it ignores edits meant for
    // another place. Nothing is revealed or loaded in the new folder either.
    EXPECT_EQ(host.entries.size(), 3);
    EXPECT_TRUE(host.removed.isEmpty());
    EXPECT_TRUE(host.revealed.isEmpty());
    EXPECT_EQ(host.loads, 0);
    // The level the user went down from shows the three changes when they come back to it.
    const BrowserPlace docs { kRoot.id, QStringLiteral("docs") };
    // Each action still reports its change with the place it started from and not the current one,
    // which lets a page update a level it keeps in the background.
    EXPECT_EQ(host.editedAt, QList<BrowserPlace>({ docs, docs, docs }));
}

TEST_F(FileBrowserActionsTest, AnActionOutlivesItsPageQuietly)
{
    source->gate = CompletionSignal();
    // The delete fails after the page is gone, the case in which an error message would be most
    // out of place.
    source->failures = { std::make_exception_ptr(std::runtime_error("late")) };
    dialogs.answers = { QStringLiteral("yes") };
    auto removal = actions->deleteEntry(file(QStringLiteral("docs/a.txt")));
    ASSERT_TRUE(spinUntil([&] { return source->calls.size() == 1; }));
    // Destroyed while the delete is suspended, so whatever runs after the gate must not depend on
    // the FileBrowserActions object. The fixture's destructor resets the same pointer again, which
    // does nothing when it is null.
    actions.reset();
    host.mounted = false;
    source->gate->complete();
    awaitTask(std::move(removal));
    EXPECT_TRUE(host.removed.isEmpty());
    EXPECT_FALSE(snackBar.visible());
}

TEST_F(FileBrowserActionsTest, DeletingWhereTheHostsTrashFailsAsksAgainAndSendsTheHostsToken)
{
    // One scripted failure: the first delete is refused and the repeated one finds the queue empty
    // and succeeds.
    source->failures = { hostRefusesTrash(QStringLiteral("host-token-1")) };
    dialogs.answers = { QStringLiteral("yes"), QStringLiteral("yes") };
    awaitTask(actions->deleteEntry(file(QStringLiteral("docs/a.txt"))));
    EXPECT_EQ(dialogs.asked,
        QStringList({ "Move to Trash? | a.txt", "Delete permanently? | This action cannot be undone." }));
    // The first request carries no token; the second must return exactly the token that came with
    // the refusal.
    EXPECT_EQ(source->tokens(), QStringList({ "delete docs/a.txt -", "delete docs/a.txt host-token-1" }));
    EXPECT_EQ(host.removed, QSet<QString>({ entryKey(kRoot.id, QStringLiteral("docs/a.txt")) }));
    EXPECT_EQ(host.loads, 1);
    // The refusal led to a question and then to success, so it must not be shown as an error as
    // well.
    EXPECT_FALSE(snackBar.visible());
}

TEST_F(FileBrowserActionsTest, DeleteRefusalsAndFailuresEndWithoutARetryOrWithTheirText)
{
    // `failure` is the outcome of the first request, with null for success; `asked`, `requests`
    // and `shown` are the complete lists and text expected, so an extra question or request fails
    // the case too.
    struct Case {
        const char* name;
        bool useTrash;
        QStringList answers;
        std::exception_ptr failure;
        QStringList asked;
        QStringList requests;
        QString shown;
    };
    const QString permanent = QStringLiteral("Delete permanently? | This action cannot be undone.");
    const QString toTrash = QStringLiteral("Move to Trash? | a.txt");
    // A second question appears only where the refusal carries a token. Without one, or with a
    // local error from a remote source, its text is shown and nothing is sent again. With the
    // trash turned off, the one question already warns that the deletion is permanent.
    const Case cases[] = {
        { "declined", true, { "no" }, {}, { toTrash }, {}, {} },
        { "dismissed", true, { "dismiss" }, {}, { toTrash }, {}, {} },
        { "permanent setting asks once", false, { "yes" }, {}, { permanent }, { "delete docs/a.txt -" }, {} },
        { "second question declined", true, { "yes", "no" }, hostRefusesTrash(QStringLiteral("t")),
            { toTrash, permanent }, { "delete docs/a.txt -" }, {} },
        { "no token from the host", true, { "yes" }, hostRefusesTrash(QString()), { toTrash },
            { "delete docs/a.txt -" }, QStringLiteral("Trash is unavailable") },
        // The local retry token is never sent to a host, even for a local-looking failure.
        { "local trash code from a host", true, { "yes" },
            std::make_exception_ptr(FileHostError(QStringLiteral("trash-unavailable"))), { toTrash },
            { "delete docs/a.txt -" }, QStringLiteral("trash-unavailable") },
        { "unexpected failure", true, { "yes" },
            std::make_exception_ptr(std::runtime_error("Connection reset")), { toTrash },
            { "delete docs/a.txt -" }, QStringLiteral("Error") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snackBar.close();
        dialogs.asked.clear();
        // The fixture is shared by the cases, so the records are cleared each time. The entry
        // itself is built anew for each delete, which keeps the cases independent of an earlier
        // one having removed a.txt from the page.
        source->calls.clear();
        host.useTrash = c.useTrash;
        dialogs.answers.assign(c.answers.begin(), c.answers.end());
        // Assigned and not appended: a declined case sends no request and leaves its outcome
        // unused, and that must not pass to the next case.
        source->failures = { c.failure };
        awaitTask(actions->deleteEntry(file(QStringLiteral("docs/a.txt"))));
        EXPECT_EQ(dialogs.asked, c.asked);
        EXPECT_EQ(source->tokens(), c.requests);
        EXPECT_EQ(errorShown(), c.shown);
    }
    EXPECT_TRUE(log.has({ "Deleting failed", "Connection reset" })) << log.text().toStdString();
}

TEST_F(FileBrowserActionsTest, ASingleDeleteOfAnEntryWhoseRootIsGoneSaysSo)
{
    // The entry is still on the page but its root is no longer among the host's roots, so no
    // request can be addressed. The person must be told instead of the delete ending silently.
    host.rootList.clear();
    dialogs.answers = { QStringLiteral("yes") };
    awaitTask(actions->deleteEntry(file(QStringLiteral("docs/a.txt"))));
    EXPECT_TRUE(source->calls.isEmpty());
    EXPECT_EQ(errorShown(), QStringLiteral("This shared folder or item is no longer accessible."));
}

TEST_F(LocalFileBrowserActionsTest, ThisComputersTrashFailureRetriesWithTheLocalToken)
{
    // A local error brings no token of its own, unlike a host's refusal. The same exception from a
    // remote source ends with an error text; here the source is local and a second question
    // follows.
    source->failures = { std::make_exception_ptr(FileHostError(QStringLiteral("trash-unavailable"))) };
    dialogs.answers = { QStringLiteral("yes"), QStringLiteral("yes") };
    awaitTask(actions->deleteEntry(file(QStringLiteral("docs/a.txt"))));
    // The retry carries the fixed token used for this computer, where a host's retry carries the
    // one from its refusal.
    EXPECT_EQ(source->tokens(), QStringList({ "delete docs/a.txt -", "delete docs/a.txt kjyus-akpgeyxzj" }));
    EXPECT_EQ(host.removed.size(), 1);
}

TEST_F(FileBrowserActionsTest, BulkDeleteAsksOnceMoreForAllTrashRefusalsAndReportsOthersOneByOne)
{
    host.selecting = true;
    host.entries.append({ file(QStringLiteral("docs/c.txt")), file(QStringLiteral("docs/d.txt")) });
    // After the append the entries are a.txt, b.txt, sub, c.txt and d.txt, so these indexes pick
    // the four files and skip the folder at 2.
    host.selected = { host.entries[0], host.entries[1], host.entries[3], host.entries[4] };
    // In selection order: a.txt is refused with token "ta", b.txt is deleted, c.txt is refused
    // with "tc" and d.txt is busy. The two retries find the queue empty and succeed.
    source->failures = { hostRefusesTrash(QStringLiteral("ta")), nullptr,
        hostRefusesTrash(QStringLiteral("tc")),
        std::make_exception_ptr(RemoteApiException(QStringLiteral("entry-busy"), QStringLiteral("Busy"))) };
    QStringList errors;
    // Collects errors as they appear, because a later message would replace an earlier one in the
    // snack bar. The signal may come more than once for the same message, hence the check for
    // duplicates.
    QObject::connect(&snackBar, &SnackBarService::changed, &snackBar, [&] {
        if (snackBar.visible() && snackBar.isError() && !errors.contains(snackBar.message()))
            errors.append(snackBar.message());
    });
    // The first answer confirms the selection, the second covers both trash refusals together.
    dialogs.answers = { QStringLiteral("yes"), QStringLiteral("yes") };
    awaitTask(actions->deleteSelectedEntries());
    EXPECT_EQ(dialogs.asked,
        QStringList({ "Delete selected? | ", "Delete permanently? | This action cannot be undone." }));
    // The retries start after the whole selection has been tried once, and each file goes out with
    // its own token.
    EXPECT_EQ(source->tokens(),
        QStringList({ "delete docs/a.txt -", "delete docs/b.txt -", "delete docs/c.txt -",
            "delete docs/d.txt -", "delete docs/a.txt ta", "delete docs/c.txt tc" }));
    EXPECT_EQ(errors, QStringList({ "Busy" }));
    EXPECT_EQ(host.removed,
        QSet<QString>({ entryKey(kRoot.id, QStringLiteral("docs/a.txt")),
            entryKey(kRoot.id, QStringLiteral("docs/b.txt")),
            entryKey(kRoot.id, QStringLiteral("docs/c.txt")) }));
    // d.txt was not deleted and stays selected, so the person can see what is left and try again.
    EXPECT_EQ(host.selected.size(), 1);
    // The listing is loaded once for the whole batch, not once per file.
    EXPECT_EQ(host.loads, 1);
}

TEST_F(FileBrowserActionsTest, BulkDeleteWithoutTheTrashWarnsAndAFailedRetryIsReported)
{
    host.useTrash = false;
    host.selected = { host.entries[0], host.entries[1] };
    // Both files are refused first; then the retry of a.txt fails with "gone" and the retry of
    // b.txt succeeds. That makes 2 + 2 = 4 calls and one removed entry.
    source->failures = { hostRefusesTrash(QStringLiteral("ta")), hostRefusesTrash(QStringLiteral("tb")),
        std::make_exception_ptr(std::runtime_error("gone")) };
    dialogs.answers = { QStringLiteral("yes"), QStringLiteral("yes") };
    awaitTask(actions->deleteSelectedEntries());
    EXPECT_EQ(dialogs.asked.first(), QStringLiteral("Delete selected? | This action cannot be undone."));
    EXPECT_EQ(source->calls.size(), 4);
    // The failed retry is shown with the generic text, since a runtime_error is not meant for a
    // person; the log keeps the detail.
    EXPECT_EQ(errorShown(), QStringLiteral("Error"));
    EXPECT_TRUE(log.has({ "Deleting failed", "gone" })) << log.text().toStdString();
    EXPECT_EQ(host.removed.size(), 1);

    // Declining the second question deletes nothing more and leaves the listing alone.
    source->calls.clear();
    host.removed.clear();
    host.loads = 0;
    // b.txt has left the list by now, but a.txt was never removed, so index 0 is still a.txt.
    host.selected = { host.entries[0] };
    // This error carries no token and the source is not local, so there is nothing to retry with:
    // one call is made, the code is shown as text, and the listing is not loaded again.
    source->failures = { std::make_exception_ptr(FileHostError(QStringLiteral("trash-unavailable"))) };
    dialogs.answers = { QStringLiteral("yes") };
    awaitTask(actions->deleteSelectedEntries());
    EXPECT_EQ(source->calls.size(), 1);
    EXPECT_EQ(errorShown(), QStringLiteral("trash-unavailable"));
    EXPECT_EQ(host.loads, 0);
}

// An upload item that counts its releases, to show who ends up responsible for it. The counter is
// held by reference and must outlive the items, which share one counter in the test below.
class ReleasedFile : public UploadSourceFile {
public:
    explicit ReleasedFile(int& releases)
        : m_releases(releases)
    {
    }
    QString id() const override { return QStringLiteral("id"); }
    QString name() const override { return QStringLiteral("up.txt"); }
    qint64 size() const override { return 2; }
    std::optional<QString> mimeType() const override { return std::nullopt; }
    std::optional<qint64> modifiedMs() const override { return std::nullopt; }
    // There is no stream to read: the fixture's upload page only counts the items it is given.
    std::unique_ptr<ByteStream> openRead() const override { return nullptr; }
    std::optional<QString> localFile() const override { return std::nullopt; }
    QCoro::Task<void> release() override
    {
        ++m_releases;
        co_return;
    }

private:
    int& m_releases;
};

TEST_F(FileBrowserActionsTest, FilesAreHandedToTheUploadPageOnlyForTheFolderStillShown)
{
    int releases = 0;
    const QList<UploadSourceFilePtr> items { std::make_shared<ReleasedFile>(releases),
        std::make_shared<ReleasedFile>(releases) };
    // The files the upload page reports as finished; the actions use them to reveal the new entry
    // after loading the folder.
    uploaded = { file(QStringLiteral("docs/up.txt")) };
    awaitTask(actions->uploadFilesHere(items));
    EXPECT_EQ(uploadRequests, QStringList({ "r:docs:2:cache" }));
    EXPECT_EQ(host.loads, 1);
    EXPECT_EQ(host.revealed, QStringList({ entryKey(kRoot.id, QStringLiteral("docs/up.txt")) }));
    // Once handed to the upload page the items are no longer the actions' to release.
    EXPECT_EQ(releases, 0);

    // Dropped on a folder the user has left, at the roots level, or while closing.
    awaitTask(actions->uploadFilesHere(items, BrowserPlace { kRoot.id, QStringLiteral("old") }));
    // An empty place is the roots level, where there is no folder to upload into.
    host.place = {};
    awaitTask(actions->uploadFilesHere(items));
    host.place = BrowserPlace { kRoot.id, QStringLiteral("docs") };
    // Now the folder is right and still shown, so the closing page is the one reason left to
    // refuse.
    host.closing = true;
    awaitTask(actions->uploadFilesHere(items));
    EXPECT_EQ(uploadRequests.size(), 1);
    // Three refused attempts with two items each give 3 x 2 = 6. Items that are not handed on must
    // be released by the actions, as nobody else would do it.
    EXPECT_EQ(releases, 6);
}

} // namespace
} // namespace wendaro
