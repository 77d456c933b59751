/*
 * Runs DownloadedFileActions through saving, opening, sharing and folder downloads, using a
 * scripted source, a real DownloadManager and a page object that records what it is told. The
 * fixture wires these together and points the platform's open and reveal hooks at its own lists. A
 * test sets the answers on the source, page or platform first, waits for the action's task, then
 * compares the files on disk with the recorded errors, saves and selection clears. One plain test
 * checks replaceFileWithCopy directly, without the fixture.
 */
#include "core/files/no_app_to_open_error.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "transfers/downloads/downloaded_file_actions.h"
#include "transfers/downloads/fake_download_source.h"
#include "transfers/downloads/local_file_names.h"
#include "transfers/downloads/scripted_file_actions_page.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <stdexcept>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// The one root the actions are given. Entries built by file() carry its id, so an entry with
// another root id belongs to no known root.
const FileRootDto kRoot { QStringLiteral("r"), QStringLiteral("Root"), std::nullopt };

// The name is the part after the last slash, so "x/a.txt" and "y/a.txt" are different entries that
// both want the local name "a.txt". The default size of 4 matches the four bytes of "data" that
// the source answers with by default.
FileEntryDto file(const QString& path, std::optional<qint64> size = 4)
{
    return FileEntryDto(
        kRoot.id, path, path.section(QLatin1Char('/'), -1), FileEntryKind::file, QString(), size, 1);
}

// An unreadable file gives the text "<missing>" instead of empty bytes, so a failed check tells an
// absent file from an empty one.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Claims support and success at once and keeps the arguments of the last call only; an empty list
// means that nothing was shared.
class RecordingSharing : public FileSharing {
public:
    bool isSupported() const override { return true; }
    QCoro::Task<bool> shareFiles(QStringList paths, std::optional<QRectF>, QString subject) override
    {
        shared = paths;
        // The parameter hides the field of the same name, so this-> is needed to reach the field.
        this->subject = subject;
        co_return true;
    }
    QStringList shared;
    QString subject;
};

struct DownloadedFileActionsTest : ::testing::Test {
    DownloadedFileActionsTest()
        : source(std::make_shared<FakeDownloadSource>())
        , downloads(source, nullptr)
    {
        // Saves of several files land in this folder because the page answers with it; a single
        // save goes to saveTarget instead.
        folder = testRoot() + QStringLiteral("/saves-") + downloads.sessionId();
        QDir().mkpath(folder);
        page->folder = folder;
        // The captured this lives in the lambda object, not in the coroutine frame. The body
        // therefore reads what it needs without suspending first.
        platform.openLocalFile = [this](QString path) -> QCoro::Task<bool> {
            opened.append(path);
            // Read at the time of the call, so a test can flip opens after the actions object was
            // built.
            const bool answer = opens;
            co_return answer;
        };
        platform.revealInFinder = [this](QString path) -> QCoro::Task<bool> {
            revealed.append(path);
            const bool answer = reveals;
            co_return answer;
        };
    }
    // Runs before the members are destroyed, so the manager has finished closing while the source
    // and the page still exist.
    ~DownloadedFileActionsTest() override { awaitTask(downloads.closeDownloadManager()); }

    // Builds a new object over the same source, manager and page on every call. A change to
    // platform is handed over by the next call, which is why tests set it first.
    DownloadedFileActions actions()
    {
        return DownloadedFileActions(source, downloads, { kRoot }, page, platform);
    }

    // Must stay above downloads, which is constructed from it.
    std::shared_ptr<FakeDownloadSource> source;
    DownloadManager downloads;
    // Must stay above saveTarget, errors, suggestions and selectionCleared, which are references
    // into this object; members are initialized in the order they are declared.
    std::shared_ptr<ScriptedFileActionsPage> page = std::make_shared<ScriptedFileActionsPage>();
    DownloadedFileActionsPlatform platform;
    QString folder;
    std::optional<QString>& saveTarget = page->saveTarget;
    bool opens = true;
    bool reveals = true;
    QStringList& errors = page->errors;
    QStringList& suggestions = page->suggestions;
    QStringList opened;
    QStringList revealed;
    int& selectionCleared = page->selectionCleared;
};

TEST_F(DownloadedFileActionsTest, SavingSeveralFilesNeverOverwritesAndRecordsEach)
{
    QFile existing(folder + "/a.txt");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    // The temporary closes at the end of the statement and leaves an empty "b.part" on disk. That
    // alone makes the name "b" count as taken.
    QFile(folder + "/b.part").open(QIODevice::WriteOnly);
    awaitTask(actions().saveEntriesLocally({ file("x/a.txt"), file("y/a.txt"), file("b") }));
    EXPECT_EQ(contentOf(folder + "/a.txt"), "mine");
    // The user's a.txt pushes the first save to a-2.txt, and that new file pushes the second to
    // a-3.txt. Names must therefore be picked against the folder as it stands after the earlier
    // saves.
    EXPECT_EQ(contentOf(folder + "/a-2.txt"), "data");
    EXPECT_EQ(contentOf(folder + "/a-3.txt"), "data");
    EXPECT_EQ(contentOf(folder + "/b-2"), "data");
    // The history gets the final local path, not the wanted name, in the order of the entries.
    EXPECT_EQ(source->recordedSaves,
        (QStringList { "x/a.txt -> " + folder + "/a-2.txt", "y/a.txt -> " + folder + "/a-3.txt",
            "b -> " + folder + "/b-2" }));
    // Cleared once for the whole batch, not once per file.
    EXPECT_EQ(selectionCleared, 1);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DownloadedFileActionsTest, ASingleSaveReplacesTheConfirmedTargetWhole)
{
    saveTarget = folder + "/chosen.txt";
    QFile target(*saveTarget);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    // Longer than the four bytes of "data", so writing over it without cutting it short would
    // leave a visible tail.
    target.write("an older and longer content");
    target.close();
    awaitTask(actions().saveEntriesLocally({ file("dir/we:ird.txt") }));
    // The suggested name is cleaned before the page is asked: the folder part goes and the colon
    // becomes an underscore.
    EXPECT_EQ(suggestions, QStringList { "we_ird.txt" });
    EXPECT_EQ(contentOf(*saveTarget), "data");
    // The target is the only file listed, so the replacement leaves no second copy next to it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList { "chosen.txt" });
    EXPECT_EQ(source->recordedSaves.size(), 1);

    // The copy fails (its folder is gone): the target keeps what it held, the user is told,
    // and the history records nothing.
    saveTarget = folder + "/missing/x.txt";
    awaitTask(actions().saveEntriesLocally({ file("other.txt") }));
    EXPECT_EQ(errors, QStringList { "The selected files could not be saved." });
    EXPECT_EQ(source->recordedSaves.size(), 1);
}

TEST_F(DownloadedFileActionsTest, AHistoryThatCannotRecordTheSavesNeitherStopsNorFailsThem)
{
    // The source notes the call before it throws, so two recorded saves below prove that the
    // second was still tried after the first had failed.
    source->historyFails = true;
    awaitTask(actions().saveEntriesLocally({ file("x/a.txt"), file("y/b.txt") }));
    EXPECT_EQ(contentOf(folder + "/a.txt"), "data");
    EXPECT_EQ(contentOf(folder + "/b.txt"), "data");
    EXPECT_EQ(source->recordedSaves.size(), 2);
    EXPECT_EQ(selectionCleared, 1);

    // One entry takes the path with a chosen target, which has to survive a failing history as
    // well.
    saveTarget = folder + "/one.txt";
    awaitTask(actions().saveEntriesLocally({ file("z/c.txt") }));
    EXPECT_EQ(contentOf(*saveTarget), "data");
    EXPECT_EQ(selectionCleared, 2);
    EXPECT_TRUE(errors.isEmpty());
}

TEST(ReplaceFileWithCopy, AFailingCopyLeavesTheConfirmedTargetAsItWas)
{
    const QString folder = testing::testRoot() + QStringLiteral("/replace");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/a-folder")));
    const QString target = folder + QStringLiteral("/chosen.txt");
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("what the user had");
    existing.close();
    // The two sources fail differently: one does not exist, the other exists but is a folder and
    // cannot be copied as a file.
    for (const char* from : { "missing.txt", "a-folder" }) {
        SCOPED_TRACE(from);
        EXPECT_THROW(
            replaceFileWithCopy(folder + QLatin1Char('/') + QLatin1String(from), target), LocalFileError);
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "what the user had");
        // Hidden files are listed too, so a temporary copy with a leading dot would also be
        // noticed. The subfolder stays out because only files are asked for.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { "chosen.txt" })
            << "no temporary copy is left beside it";
    }
}

TEST_F(DownloadedFileActionsTest, NothingIsSavedWhenADownloadFailsOrAFolderIsSelected)
{
    // The first request gets "data" and the second fails with "not-found". The good file must not
    // be saved either, so a batch is written only once every download has succeeded.
    source->script
        = { FakeContent { { "data" }, 4 }, FakeContent { {}, std::nullopt, QStringLiteral("not-found") } };
    awaitTask(actions().saveEntriesLocally({ file("ok.txt"), file("gone.txt") }));
    const FileEntryDto folderEntry(kRoot.id, "d", "d", FileEntryKind::directory, QString());
    // One folder among the entries is enough to leave the plain file unsaved as well.
    awaitTask(actions().saveEntriesLocally({ file("ok.txt"), folderEntry }));
    platform.isDesktop = false;
    awaitTask(actions().saveEntriesLocally({ file("ok.txt") }));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(source->recordedSaves.isEmpty());
}

TEST_F(DownloadedFileActionsTest, AFileWhoseSharedFolderIsGoneIsNotSavedAndThePersonIsTold)
{
    const FileEntryDto orphan(
        QStringLiteral("gone-root"), "o.txt", "o.txt", FileEntryKind::file, QString(), 4, 1);
    // The second list mixes in an entry whose root is known, to show that one lost root stops the
    // whole batch.
    for (const QList<FileEntryDto>& entries :
        { QList<FileEntryDto> { orphan }, QList<FileEntryDto> { file("a.txt"), orphan } }) {
        SCOPED_TRACE(entries.size());
        // Emptied on every pass, so each list has to produce its own message.
        errors.clear();
        // With a target ready, a save that wrongly went ahead would leave chosen.txt in the folder
        // and fail the check below.
        saveTarget = folder + "/chosen.txt";
        awaitTask(actions().saveEntriesLocally(entries));
        EXPECT_EQ(errors, QStringList { "The selected files could not be saved." });
    }
    EXPECT_TRUE(suggestions.isEmpty()) << "no place was asked for";
    EXPECT_EQ(source->requests, 0) << "nothing was downloaded";
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(source->recordedSaves.isEmpty());
    // The selection stays when nothing was saved.
    EXPECT_EQ(selectionCleared, 0);
}

TEST_F(DownloadedFileActionsTest, OpeningFallsBackToRevealingThenToAMessage)
{
    DownloadedFileActions act = actions();
    // The first activation downloads, a later one opens.
    awaitTask(act.downloadOrOpenCached(file("a.txt")));
    // The download may outlast the awaited task, so wait until none is running; otherwise the
    // second activation might not find a finished file to open.
    ASSERT_TRUE(spinUntil([&] { return downloads.runningCount() == 0; }));
    EXPECT_TRUE(opened.isEmpty());
    awaitTask(act.downloadOrOpenCached(file("a.txt")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(revealed.isEmpty());

    // From here the steps fail one by one. A refused open leads to a reveal without a message, and
    // a refused reveal leads to the message.
    opens = false;
    awaitTask(act.openThenReveal(opened[0]));
    EXPECT_EQ(revealed.size(), 1);
    EXPECT_TRUE(errors.isEmpty());
    reveals = false;
    awaitTask(act.openThenReveal(opened[0]));
    EXPECT_EQ(errors, QStringList { "No application could open this file." });
    // A page no longer shown gets no further message, so the count stays at one although opening
    // and revealing both fail again.
    page->shown = false;
    awaitTask(actions().openThenReveal(opened[0]));
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(DownloadedFileActionsTest, SharingDownloadsFirstAndThisSystemReportsUnsupported)
{
    auto sharing = std::make_shared<RecordingSharing>();
    platform.sharing = sharing;
    awaitTask(actions().shareEntries({ file("a.txt"), file("b.txt") }));
    EXPECT_EQ(sharing->shared.size(), 2);
    // Two files share the general subject; the single local file below uses its own name.
    EXPECT_EQ(sharing->subject, QStringLiteral("Wendaro"));
    EXPECT_EQ(selectionCleared, 1);

    // Local files are shared in place, without a download.
    source->local = true;
    // The earlier shares already made requests, so the count is compared with this value and not
    // with zero.
    const int requests = source->requests;
    awaitTask(actions().shareEntries({ file("here.txt") }));
    // Local sharing goes through the page, which notes the subject.
    EXPECT_EQ(page->localShareSubject, QStringLiteral("here.txt"));
    EXPECT_EQ(source->requests, requests);

    source->local = false;
    platform.sharing = systemFileSharing();
    // Asking to share anyway must end in a message, not in silence.
    EXPECT_FALSE(actions().canShare());
    awaitTask(actions().shareEntries({ file("a.txt") }));
    EXPECT_EQ(errors, QStringList { "The selected files could not be shared." });
}

TEST_F(DownloadedFileActionsTest, AFailedOpenOrFolderDownloadReachesTheShownPageAsItsFailure)
{
    // Holds the action as a function of the actions object, so the same call can run once with the
    // page shown and once with it gone.
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(DownloadedFileActions&)> act;
        QString detail;
    };
    const FileEntryDto folderEntry(kRoot.id, "d", "d", FileEntryKind::directory, QString());
    source->openFailure = std::make_exception_ptr(std::runtime_error("sandbox refused /Users/me/a.txt"));
    // treeFiles is empty, so the very first read of the tree throws this failure.
    source->treeFailure = QStringLiteral("entry-unavailable");
    const Case cases[] = {
        { "opening a file of this computer",
            [](DownloadedFileActions& act) { return act.openLocalEntry(file("a.txt")); },
            QStringLiteral("sandbox refused") },
        { "downloading a folder", [&](DownloadedFileActions& act) { return act.downloadEntry(folderEntry); },
            QStringLiteral("tree failed") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous pass left the page hidden and its failure recorded, so both are reset.
        page->shown = true;
        page->failures.clear();
        DownloadedFileActions act = actions();
        awaitTask(c.act(act));
        ASSERT_EQ(page->failures.size(), 1);
        EXPECT_TRUE(errors.isEmpty()) << "the page makes the text a person reads";

        // A page that has gone hears nothing; the log keeps the detail.
        page->shown = false;
        CapturedLog log;
        awaitTask(c.act(act));
        // Still the one failure from the first call.
        EXPECT_EQ(page->failures.size(), 1);
        EXPECT_TRUE(log.has({ "A file action failed", c.detail })) << log.text().toStdString();
    }
}

// A file of this computer that nothing would open or show is told in words, as a downloaded one
// is; the log keeps its path.
TEST_F(DownloadedFileActionsTest, AFileOfThisComputerThatNothingOpensSaysSo)
{
    // This error type is treated apart from others: it becomes a worded message in errors, while a
    // general exception goes to the page's failures.
    source->openFailure = std::make_exception_ptr(NoAppToOpenError(QStringLiteral("/home/me/a.bin")));
    CapturedLog log;
    DownloadedFileActions act = actions();
    awaitTask(act.openLocalEntry(file("a.bin")));
    EXPECT_EQ(errors, QStringList { "No application could open this file." });
    EXPECT_TRUE(page->failures.isEmpty());
    EXPECT_TRUE(log.has({ "No application could open a file", "/home/me/a.bin" }))
        << log.text().toStdString();

    page->shown = false;
    awaitTask(act.openLocalEntry(file("a.bin")));
    EXPECT_EQ(errors.size(), 1) << "a page that has gone hears nothing";
}

TEST_F(DownloadedFileActionsTest, WithoutAPageNothingIsChosenSavedOrShared)
{
    auto sharing = std::make_shared<RecordingSharing>();
    platform.sharing = sharing;
    // Built by hand because actions() passes the fixture's page, and this case needs none.
    DownloadedFileActions act(source, downloads, { kRoot }, nullptr, platform);
    awaitTask(act.saveEntriesLocally({ file("x/a.txt"), file("y/b.txt") }));
    awaitTask(act.shareEntries({ file("a.txt") }));
    source->openFailure = std::make_exception_ptr(std::runtime_error("refused"));
    awaitTask(act.openLocalEntry(file("a.txt")));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(sharing->shared.isEmpty());
    // Without a page both saving and sharing stop before anything is downloaded.
    EXPECT_EQ(source->requests, 0);
}

} // namespace
} // namespace wendaro
