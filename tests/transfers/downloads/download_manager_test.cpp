/*
 * Tests the DownloadManager against a fake source that answers from a script or a fallback and can
 * hold its answers back. They follow a download from the queue through an attempt folder in the
 * session folder to a finished copy, and cover retries, failures, cancels, folder trees, renames,
 * cached uploads and closing. Manager and source share one event loop: awaitTask() and spinUntil()
 * turn it, and what is checked without them shows the state directly after a call. The inhibitor's
 * counter shows whether the computer is being kept awake.
 */
#include "core/files/entry_key.h"
#include "core/platform/keep_awake.h"
#include "core/startup/download_sessions.h"
#include "support/await_task.h"
#include "transfers/downloads/download_manager.h"
#include "transfers/downloads/fake_download_source.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace wendaro {
namespace {

using namespace wendaro::testing;
using namespace std::chrono_literals;

// Counts up and down instead of keeping a flag, so a second inhibit without a release would show
// as 2. The counter belongs to the test and must outlive this object.
class CountingInhibitor : public IdleInhibitor {
public:
    explicit CountingInhibitor(int& active)
        : m_active(active)
    {
    }
    void inhibit() override { ++m_active; }
    void release() override { --m_active; }

private:
    int& m_active;
};

const FileRootDto kRoot { QStringLiteral("r"), QStringLiteral("Root"), std::nullopt };

// Builds an entry whose name is the last part of its path: "docs/a.txt" is named "a.txt". Tests
// call it again to look up a task, so equal values must find the same task, while another modified
// time stands for a changed file. The default size of 4 fits the content "data"; nullopt means the
// size is not known.
FileEntryDto file(const QString& path, std::optional<qint64> size = 4, std::optional<qint64> modified = 1)
{
    return FileEntryDto(
        kRoot.id, path, path.section(QLatin1Char('/'), -1), FileEntryKind::file, QString(), size, modified);
}

FileEntryDto folder(const QString& path)
{
    return FileEntryDto(
        kRoot.id, path, path.section(QLatin1Char('/'), -1), FileEntryKind::directory, QString());
}

// The names, without folders, of all files at any depth, sorted because the iterator promises no
// order. Hidden files count, so leftovers show up; only the ".lock" file is left out.
QStringList filesBelow(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName() != QLatin1String(".lock"))
            names.append(it.fileName());
    }
    names.sort();
    return names;
}

// Counts the folders directly inside the session folder. Each pass of a download works in one of
// its own.
int attemptFolders(const QString& session)
{
    return int(QDir(session).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

struct DownloadManagerTest : ::testing::Test {
    DownloadManagerTest()
        : source(std::make_shared<FakeDownloadSource>())
        , keepAwake(std::make_shared<KeepAwake>(std::make_unique<CountingInhibitor>(inhibitions)))
    {
        // Short delays keep the tests quick. A test that needs other options changes them and
        // builds a new manager.
        options.rateLimitRetryDelay = 10ms;
        options.sessionDeleteDelay = 50ms;
        manager = std::make_unique<DownloadManager>(source, keepAwake, options);
        QObject::connect(manager.get(), &DownloadManager::changed, [this] { ++notifications; });
    }
    // Waits until closing is done, so that no download still runs while the members go away. Some
    // tests have closed the manager already, so closing a second time must work.
    ~DownloadManagerTest() override { awaitTask(manager->closeDownloadManager()); }

    // Answers idle when there is no task, so use findDownloadTask() to tell a removed task from an
    // idle one.
    DownloadStatus statusOf(const FileEntryDto& entry) const
    {
        const auto task = manager->findDownloadTask(entry);
        return task ? task->status : DownloadStatus::idle;
    }

    // Declared before keepAwake, because the inhibitor holds a reference to it: it is initialised
    // earlier and destroyed later.
    int inhibitions = 0;
    int notifications = 0;
    DownloadManagerOptions options;
    std::shared_ptr<FakeDownloadSource> source;
    std::shared_ptr<KeepAwake> keepAwake;
    std::unique_ptr<DownloadManager> manager;
};

TEST_F(DownloadManagerTest, ACompletedDownloadIsRenamedFromPartAndRecordedOnce)
{
    source->fallback = FakeContent { { "he", "llo" }, 5 };
    const FileEntryDto entry = file("docs/a:b?.txt", 5);
    // Two waiters share the one download.
    auto first = manager->ensureDownloaded(kRoot, entry);
    // Called before the event loop has run, so the first download cannot have ended yet. One
    // request must serve both waiters.
    auto second = manager->ensureDownloaded(kRoot, entry);
    const std::optional<QString> path = awaitTask(std::move(first));
    ASSERT_TRUE(path);
    EXPECT_EQ(awaitTask(std::move(second)), path);
    // ':' and '?' become '_' in the local name, while the source records the download under the
    // host's own path.
    EXPECT_EQ(QFileInfo(*path).fileName(), QStringLiteral("a_b_.txt"));
    QFile copy(*path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "hello");
    // The exact list also proves that no ".part" file is left beside the copy.
    EXPECT_EQ(filesBelow(*manager->sessionFolderPath()), QStringList { "a_b_.txt" });
    EXPECT_EQ(source->requests, 1);
    EXPECT_EQ(source->recordedDownloads, QStringList { "docs/a:b?.txt" });
    const auto task = manager->findDownloadTask(entry);
    EXPECT_EQ(task->status, DownloadStatus::completed);
    EXPECT_EQ(task->totalBytes, 5);
    // Completed with its copy there: nothing new is queued, the path comes at once.
    EXPECT_FALSE(manager->enqueueDownload(kRoot, entry));
    EXPECT_EQ(awaitTask(manager->ensureDownloaded(kRoot, entry)), path);
    // A changed file on the host is a new download.
    EXPECT_TRUE(manager->enqueueDownload(kRoot, file("docs/a:b?.txt", 5, 2)));
}

TEST_F(DownloadManagerTest, TheLengthCheckUsesTheAnswerElseTheListedSize)
{
    struct Case {
        std::optional<qint64> answerLength;
        std::optional<qint64> listedSize;
        bool completes;
    };
    // The content has 4 bytes. An answer length of 4 wins over a listed 9, and one of 5 fails
    // although 4 is listed. Without an answer length the listed size decides, so 4 completes and 7
    // fails; with neither, whatever arrives is accepted.
    const QList<Case> cases { { 4, 9, true }, { 5, 4, false }, { std::nullopt, 4, true },
        { std::nullopt, 7, false }, { std::nullopt, std::nullopt, true } };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        source->fallback = FakeContent { { "da", "ta" }, c.answerLength };
        // The counter gives every case a path of its own, f0.bin to f4.bin, so that no case finds
        // the task of another.
        const FileEntryDto entry = file(QStringLiteral("f%1.bin").arg(n++), c.listedSize);
        const std::optional<QString> path = awaitTask(manager->ensureDownloaded(kRoot, entry));
        EXPECT_EQ(path.has_value(), c.completes);
        EXPECT_EQ(statusOf(entry), c.completes ? DownloadStatus::completed : DownloadStatus::failed);
    }
    // Failed passes leave no ".part" file and no empty attempt folder behind.
    const QStringList left = filesBelow(*manager->sessionFolderPath());
    // Cases 0, 2 and 4 complete, which makes three files and three attempt folders.
    EXPECT_EQ(left.size(), 3);
    EXPECT_EQ(attemptFolders(*manager->sessionFolderPath()), 3);
    for (const QString& name : left)
        EXPECT_FALSE(name.endsWith(".part"));
    // A failed task is started again by a new enqueue.
    EXPECT_TRUE(manager->enqueueDownload(kRoot, file("f1.bin", 4)));
}

TEST_F(DownloadManagerTest, RateLimitedPassesRetryEachInAFolderOfItsOwnUntilTheThird)
{
    const FakeContent limited { {}, std::nullopt, QStringLiteral("rate-limit") };
    // Each request takes the next entry: two refusals for the rate limit, then the data. The
    // default receive size of the entry, 4, fits the last one.
    source->script = { limited, limited, FakeContent { { "data" }, 4 } };
    // The attempt folders there as each request goes out.
    QList<QStringList> foldersAtRequest;
    // Runs as each request goes out, so the session folder and the pass's own folder must exist
    // before the source is asked.
    source->onRequest = [&] {
        foldersAtRequest.append(
            QDir(*manager->sessionFolderPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot));
    };
    QList<qint64> progress;
    // Context of the connection below. It is destroyed before progress, which cuts the connection
    // while the manager, a fixture member, lives on.
    const QObject listening;
    QObject::connect(manager.get(), &DownloadManager::changed, &listening, [&] {
        if (const auto task = manager->findDownloadTask(file("x.txt")))
            progress.append(task->receivedBytes);
    });
    const std::optional<QString> path = awaitTask(manager->ensureDownloaded(kRoot, file("x.txt")));
    ASSERT_TRUE(path);
    EXPECT_EQ(source->requests, 3);
    EXPECT_EQ(attemptFolders(*manager->sessionFolderPath()), 1);
    EXPECT_EQ(progress.count(0), progress.size() - 1); // reset twice, then the bytes at the end
    // One folder at a time, a new one for every pass: the failed passes' empty ones are gone.
    ASSERT_EQ(foldersAtRequest.size(), 3);
    QSet<QString> used;
    for (const QStringList& folders : foldersAtRequest) {
        ASSERT_EQ(folders.size(), 1);
        used.insert(folders[0]);
    }
    // Three different names in three requests: no pass goes back to an earlier folder. The one
    // seen last is the one that stays.
    EXPECT_EQ(used.size(), 3);
    EXPECT_EQ(QDir(*manager->sessionFolderPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
        foldersAtRequest.last());
}

TEST_F(DownloadManagerTest, ATimeOutIsAFailureThatStaysForARetryNeverASilentRemoval)
{
    const RemoteApiException connectTimeout(QStringLiteral("network-error"),
        QStringLiteral("Connecting timed out"), JsonValue::object(), PeerFailure::connectTimeout);
    const RemoteApiException receiveTimeout(QStringLiteral("network-error"),
        QStringLiteral("Receiving the answer timed out"), JsonValue::object(), PeerFailure::receiveTimeout);
    struct Case {
        const char* name;
        FakeContent content;
    };
    // Fails before a single byte has come, whereas the next one breaks off after two of its four
    // bytes and so has a partial file to clear away.
    FakeContent atRequest { {}, 4 };
    atRequest.requestFailure = connectTimeout;
    FakeContent midStream { { "da" }, 4 };
    midStream.streamFailure = std::make_exception_ptr(receiveTimeout);
    const QList<Case> cases { { "at the request", atRequest }, { "mid-stream", midStream } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileEntryDto entry = file(QString::fromLatin1(c.name) + QStringLiteral(".bin"));
        // The first entry fails and the second succeeds, so the same entry can be asked for twice:
        // once to fail, once to retry.
        source->script = { c.content, FakeContent { { "data" }, 4 } };
        EXPECT_EQ(awaitTask(manager->ensureDownloaded(kRoot, entry)), std::nullopt);
        EXPECT_EQ(statusOf(entry), DownloadStatus::failed);
        EXPECT_TRUE(manager->findDownloadTask(entry)->localPath == std::nullopt);
        // Asking again is enough to restart a failed task; nothing has to be removed first.
        const std::optional<QString> retried = awaitTask(manager->ensureDownloaded(kRoot, entry));
        ASSERT_TRUE(retried);
        EXPECT_EQ(statusOf(entry), DownloadStatus::completed);
    }
    for (const QString& name : filesBelow(*manager->sessionFolderPath()))
        EXPECT_FALSE(name.endsWith(".part")) << name.toStdString();
}

// The row of a failed download shows why, in the words a failed upload would use: the host's
// or the connection's message, else that the download was interrupted.
TEST_F(DownloadManagerTest, AFailedDownloadKeepsWhyItFailedUntilItIsStartedAgain)
{
    struct Case {
        const char* name;
        FakeContent content;
        QString reason;
    };
    FakeContent hostStopped { { "da" }, 4 };
    // Mid-stream, as the HTTP client reports it.
    hostStopped.streamFailure = std::make_exception_ptr(
        PeerHttpError(PeerFailure::connection, QStringLiteral("Connection closed")));
    FakeContent hostRefused { {}, 4 };
    hostRefused.requestFailure = RemoteApiException(QStringLiteral("entry-unavailable"),
        QStringLiteral("File entry is unavailable"), JsonValue::object(), PeerFailure::status, 404);
    // The first two cases carry a message of their own, which is kept as it is. The third throws
    // nothing: only 2 of 4 bytes arrive, so the manager's general sentence is used.
    const QList<Case> cases {
        { "the host stopped half-way", hostStopped, QStringLiteral("Connection closed") },
        { "the host refused", hostRefused, QStringLiteral("File entry is unavailable") },
        { "the answer ended early", FakeContent { { "da" }, 4 },
            QStringLiteral("The download was interrupted. You can retry it.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileEntryDto entry = file(QString::fromLatin1(c.name) + QStringLiteral(".bin"));
        source->script = { c.content, FakeContent { { "data" }, 4 } };
        EXPECT_EQ(awaitTask(manager->ensureDownloaded(kRoot, entry)), std::nullopt);
        ASSERT_EQ(statusOf(entry), DownloadStatus::failed);
        EXPECT_EQ(manager->findDownloadTask(entry)->error, c.reason);

        ASSERT_TRUE(manager->enqueueDownload(kRoot, entry));
        // Checked before the event loop runs again, so the old reason must go when the task is
        // queued, not when the retry succeeds.
        EXPECT_EQ(manager->findDownloadTask(entry)->error, std::nullopt);
        ASSERT_TRUE(awaitTask(manager->ensureDownloaded(kRoot, entry)));
        EXPECT_EQ(manager->findDownloadTask(entry)->error, std::nullopt);
    }
}

TEST_F(DownloadManagerTest, TheFirstDownloadWaitsForTheStartUpPurge)
{
    // A session an earlier run left behind, large enough that clearing it takes a while.
    const QString stale = downloadSessionsPath() + QStringLiteral("/left-by-an-earlier-run");
    ASSERT_TRUE(QDir().mkpath(stale));
    for (int i = 0; i < 1500; ++i) {
        QFile left(stale + QStringLiteral("/f%1.bin").arg(i));
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    }
    // Optional, so that "no request was made" differs from false and fails the comparison below.
    std::optional<bool> staleAtRequest;
    source->onRequest = [&] { staleAtRequest = QFileInfo::exists(stale); };
    // Started but not awaited: the download has to find the purge under way and wait for it by
    // itself.
    auto purge = startDownloadSessionsCleanup();
    const std::optional<QString> path = awaitTask(manager->ensureDownloaded(kRoot, file("first.txt")));
    // The purge must be over before the new copy is looked for, else a purge that still deletes it
    // later would go unnoticed.
    awaitTask(std::move(purge));
    ASSERT_TRUE(path);
    EXPECT_EQ(staleAtRequest, false);
    EXPECT_TRUE(QFileInfo::exists(*path)) << "the purge left the new session alone";
}

TEST_F(DownloadManagerTest, ADesktopRunsFourFromAComputerAndThreeFromAPhone)
{
    struct Case {
        DeviceType host;
        bool desktop;
        std::optional<qint64> firstSize;
        int running;
    };
    // A desktop runs four downloads from a computer but three from a phone, and a device that is
    // no desktop runs three. There a first file of 100 MiB lowers the limit to two, while on a
    // desktop the same size still leaves four.
    const QList<Case> cases { { DeviceType::mac, true, 4, 4 }, { DeviceType::android, true, 4, 3 },
        { DeviceType::windows, false, 4, 3 }, { DeviceType::linux, false, 100LL << 20, 2 },
        { DeviceType::mac, true, 100LL << 20, 4 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.host));
        source->type = c.host;
        // The last value holds every answer back until release(), so the running count stands
        // still while it is checked.
        source->fallback = FakeContent { { "data" }, 4, std::nullopt, true };
        DownloadManagerOptions own = options;
        own.thisIsDesktop = c.desktop;
        DownloadManager downloads(source, keepAwake, own);
        // The listed size of this entry varies, but its answer declares 4 bytes, so it completes
        // even when 100 MiB are listed.
        downloads.enqueueDownload(kRoot, file("big", c.firstSize));
        for (int i = 0; i < 4; ++i)
            downloads.enqueueDownload(kRoot, file(QStringLiteral("f%1").arg(i)));
        // Read straight after queuing, with no turn of the event loop: free places are filled
        // inside enqueueDownload(). With five entries and a limit of 3, two stay queued.
        EXPECT_EQ(downloads.runningCount(), c.running);
        EXPECT_EQ(downloads.queuedCount(), 5 - c.running);
        // One hold, however many downloads run.
        EXPECT_EQ(inhibitions, 1);
        // The next one starts as one ends.
        source->release();
        ASSERT_TRUE(spinUntil([&] { return downloads.runningCount() == 0 && downloads.queuedCount() == 0; }));
        // Switched on again after release(), so that the next case holds its answers too.
        source->holding = true;
        EXPECT_EQ(inhibitions, 0);
        // f3 was queued last, so its completion shows that the queue was worked off to the end.
        EXPECT_EQ(downloads.findDownloadTask(file("f3"))->status, DownloadStatus::completed);
        // This manager lives for one case only and is closed before it goes out of scope, as the
        // fixture does with its own.
        awaitTask(downloads.closeDownloadManager());
    }
}

TEST_F(DownloadManagerTest, CancelingLeavesNoTaskNoPartAndAnsweresTheWaiterWithNone)
{
    source->fallback = FakeContent { { "da", "ta" }, 4, std::nullopt, true };
    // No desktop, so three run at once: f0 to f2 start and f3 stays queued. That gives one task of
    // each kind to cancel.
    options.thisIsDesktop = false;
    source->type = DeviceType::android;
    manager = std::make_unique<DownloadManager>(source, keepAwake, options);
    for (int i = 0; i < 4; ++i)
        manager->enqueueDownload(kRoot, file(QStringLiteral("f%1").arg(i)));
    ASSERT_EQ(manager->queuedCount(), 1);
    auto queuedWait = manager->ensureDownloaded(kRoot, file("f3"));
    auto runningWait = manager->ensureDownloaded(kRoot, file("f0"));
    manager->cancelDownload(file("f3"));
    EXPECT_EQ(awaitTask(std::move(queuedWait)), std::nullopt);
    EXPECT_FALSE(manager->findDownloadTask(file("f3")));
    // Waits for the session folder, so that f0 is canceled after its work on disk has begun and
    // not before.
    ASSERT_TRUE(spinUntil([&] { return manager->sessionFolderPath().has_value(); }));
    manager->cancelDownload(file("f0"));
    EXPECT_EQ(awaitTask(std::move(runningWait)), std::nullopt);
    EXPECT_FALSE(manager->findDownloadTask(file("f0")));
    // The neighbours of a canceled download go on; after release() they complete and theirs are
    // the only files left.
    EXPECT_EQ(statusOf(file("f1")), DownloadStatus::downloading);
    source->release();
    ASSERT_TRUE(spinUntil([&] { return manager->runningCount() == 0; }));
    EXPECT_EQ(filesBelow(*manager->sessionFolderPath()), (QStringList { "f1", "f2" }));
}

TEST_F(DownloadManagerTest, AnOlderVersionEndingNeverRemovesTheNewerTask)
{
    source->fallback = FakeContent { { "data" }, 4, std::nullopt, true };
    // Same path and size, another modified time: two separate tasks whose local names are the
    // same.
    const FileEntryDto older = file("a.txt", 4, 1);
    const FileEntryDto newer = file("a.txt", 4, 2);
    ASSERT_TRUE(manager->enqueueDownload(kRoot, older));
    ASSERT_TRUE(spinUntil([&] { return manager->sessionFolderPath().has_value(); }));
    // The user cancels the old file and, before it has stopped, asks for the changed one.
    manager->cancelDownload(older);
    ASSERT_TRUE(manager->enqueueDownload(kRoot, newer));
    // A count of 1 means that the canceled download has really stopped. Only then can the next
    // check show that its clean-up left the newer task in place.
    ASSERT_TRUE(spinUntil(
        [&] { return manager->runningCount() == 1 && statusOf(newer) == DownloadStatus::downloading; }));
    ASSERT_TRUE(manager->findDownloadTask(newer));
    source->release();
    ASSERT_TRUE(spinUntil([&] { return manager->runningCount() == 0; }));
    EXPECT_EQ(statusOf(newer), DownloadStatus::completed);
}

TEST_F(DownloadManagerTest, ACompletedTaskWhoseCopyVanishedDownloadsAgain)
{
    const std::optional<QString> path = awaitTask(manager->ensureDownloaded(kRoot, file("a.txt")));
    // The task still says completed here, so the manager has to look for the file itself before it
    // hands out the path. The second request below proves that it did.
    ASSERT_TRUE(path && QFile::remove(*path));
    const std::optional<QString> again = awaitTask(manager->ensureDownloaded(kRoot, file("a.txt")));
    ASSERT_TRUE(again);
    EXPECT_TRUE(QFileInfo::exists(*again));
    EXPECT_EQ(source->requests, 2);
}

TEST_F(DownloadManagerTest, AFolderDownloadQueuesItsTreeAndACancelWhileListingStopsQuietly)
{
    source->treeFiles = { file("d/1"), file("d/2"), file("d/sub/3") };
    awaitTask(manager->downloadFolder(kRoot, folder("d")));
    // The batch goes away by itself once its files are done, so both conditions together mark the
    // end of the folder download.
    ASSERT_TRUE(
        spinUntil([&] { return manager->runningCount() == 0 && !manager->findDownloadBatch(folder("d")); }));
    // Files from different levels of the tree all arrive, the one in "d/sub" included.
    EXPECT_EQ(filesBelow(*manager->sessionFolderPath()), (QStringList { "1", "2", "3" }));

    // Canceled while the tree is still being read: nothing is queued, nothing reported.
    source->treeFiles = { file("e/1"), file("e/2") };
    source->fallback = FakeContent { { "data" }, 4, std::nullopt, true };
    // Keeps the listing open, so the cancel comes while the tree is still being read.
    source->treeHeld = true;
    auto listing = manager->downloadFolder(kRoot, folder("e"));
    // The batch is there as soon as the call is made, before any file is known, so there is
    // something to cancel.
    EXPECT_TRUE(manager->findDownloadBatch(folder("e")));
    manager->cancelFolderDownload(folder("e"));
    // The tree is still held, so it is the cancel that lets this task end, and it must end without
    // an exception.
    awaitTask(std::move(listing));
    EXPECT_FALSE(manager->findDownloadBatch(folder("e")));
    EXPECT_FALSE(manager->findDownloadTask(file("e/1")));
    EXPECT_FALSE(manager->findDownloadTask(file("e/2")));

    // A tree that fails is thrown to the caller.
    source->treeHeld = false;
    source->treeFiles = {};
    source->treeFailure = QStringLiteral("network-error");
    EXPECT_THROW(awaitTask(manager->downloadFolder(kRoot, folder("f"))), RemoteApiException);
    // The failed listing must take its batch with it, or the folder would look busy for good.
    EXPECT_FALSE(manager->findDownloadBatch(folder("f")));
}

TEST_F(DownloadManagerTest, RenamingACachedCopyFollowsTheNewName)
{
    const std::optional<QString> path = awaitTask(manager->ensureDownloaded(kRoot, file("notes.txt")));
    ASSERT_TRUE(path);
    // Differs in letter case only. On a file system that ignores case both names mean the same
    // file, so a check for an existing target must not stop the rename.
    const FileEntryDto caseOnly = file("Notes.TXT");
    manager->moveCachedDownload(file("notes.txt"), caseOnly);
    const auto moved = manager->findDownloadTask(caseOnly);
    ASSERT_TRUE(moved);
    EXPECT_EQ(QFileInfo(*moved->localPath).fileName(), QStringLiteral("Notes.TXT"));
    EXPECT_TRUE(QFileInfo::exists(*moved->localPath));
    // The task moves to the new entry and does not stay under the old one as well.
    EXPECT_FALSE(manager->findDownloadTask(file("notes.txt")));

    const FileEntryDto colon = file("a:b.txt");
    manager->moveCachedDownload(caseOnly, colon);
    // A new name is cleaned in the same way as that of a fresh download, so ':' becomes '_' here
    // too.
    EXPECT_EQ(QFileInfo(*manager->findDownloadTask(colon)->localPath).fileName(), QStringLiteral("a_b.txt"));
    // One file after two renames: the copy was moved, not duplicated.
    EXPECT_EQ(filesBelow(*manager->sessionFolderPath()), QStringList { "a_b.txt" });
}

TEST_F(DownloadManagerTest, AnUploadedFileBecomesACompletedCopyWithoutARequest)
{
    const QString local = testRoot() + QStringLiteral("/uploaded.txt");
    QFile out(local);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Four bytes, the default size of file(), so the first copy passes the length check; the
    // second entry lists 9 and does not.
    out.write("four");
    // Closing writes the buffered bytes out, which has to happen before the manager reads the
    // file.
    out.close();
    awaitTask(manager->cacheUploadedFile(kRoot, file("up.txt"), UploadedFileCopy { local, {} }));
    const auto task = manager->findDownloadTask(file("up.txt"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->status, DownloadStatus::completed);
    // The path comes from the cached copy, and the request count at the end stays 0.
    EXPECT_EQ(awaitTask(manager->ensureDownloaded(kRoot, file("up.txt"))), task->localPath);
    // A copy of the wrong length is dropped.
    awaitTask(manager->cacheUploadedFile(kRoot, file("wrong.txt", 9), UploadedFileCopy { local, {} }));
    EXPECT_FALSE(manager->findDownloadTask(file("wrong.txt", 9)));
    EXPECT_EQ(source->requests, 0);
}

TEST_F(DownloadManagerTest, ClosingCancelsEverythingAndDeletesTheSessionFolderAfterTheDelay)
{
    // Held answers keep the first downloads running and the later ones queued, so closing meets
    // both kinds.
    source->fallback = FakeContent { { "da", "ta" }, 4, std::nullopt, true };
    auto running = manager->ensureDownloaded(kRoot, file("a"));
    for (int i = 0; i < 5; ++i)
        manager->enqueueDownload(kRoot, file(QStringLiteral("q%1").arg(i)));
    // q4 is the sixth entry, more than may run at once, so this waiter hangs on a queued task.
    auto queued = manager->ensureDownloaded(kRoot, file("q4"));
    ASSERT_TRUE(spinUntil([&] { return manager->sessionFolderPath().has_value(); }));
    // Copied before closing, because the folder is checked after the manager has given up its
    // session.
    const QString session = *manager->sessionFolderPath();
    EXPECT_EQ(inhibitions, 1);
    awaitTask(manager->closeDownloadManager());
    // Every waiter gets an answer, whether its download was running or queued; without one its
    // task would never end.
    EXPECT_EQ(awaitTask(std::move(running)), std::nullopt);
    EXPECT_EQ(awaitTask(std::move(queued)), std::nullopt);
    EXPECT_FALSE(manager->isBusy());
    EXPECT_EQ(inhibitions, 0);
    EXPECT_EQ(manager->runningCount(), 0);
    // After closing nothing new is taken on, so no download can write into a folder that is about
    // to be deleted.
    EXPECT_FALSE(manager->enqueueDownload(kRoot, file("late")));
    // The files are gone when closing is done, but the folder itself stays until the 50 ms delay
    // from the fixture has passed.
    EXPECT_TRUE(filesBelow(session).isEmpty());
    EXPECT_TRUE(QFileInfo(session).isDir());
    EXPECT_TRUE(spinUntil([&] { return !QFileInfo::exists(session); }));
}

TEST_F(DownloadManagerTest, ClosingEndsADownloadThatWaitsOutARateLimit)
{
    source->fallback = FakeContent { {}, std::nullopt, QStringLiteral("rate-limit") };
    // A minute is far longer than the 10 s allowed for closing below, so the test fails if closing
    // sits out the delay instead of ending it.
    options.rateLimitRetryDelay = std::chrono::minutes(1);
    manager = std::make_unique<DownloadManager>(source, keepAwake, options);
    auto waiting = manager->ensureDownloaded(kRoot, file("a"));
    manager->enqueueDownload(kRoot, file("b"));
    // Both downloads have asked once and been refused. They still count as downloading while they
    // wait for the retry.
    ASSERT_TRUE(spinUntil([&] { return source->requests == 2; }));
    EXPECT_EQ(statusOf(file("a")), DownloadStatus::downloading);
    awaitTask(manager->closeDownloadManager(), 10s);
    EXPECT_EQ(awaitTask(std::move(waiting)), std::nullopt);
    EXPECT_EQ(manager->runningCount(), 0);
    // Still two: closing must not set off the retry it cuts short.
    EXPECT_EQ(source->requests, 2);
}

TEST(KeepAwake, EachHolderSwitchesOnlyItsOwnHold)
{
    int active = 0;
    KeepAwake keepAwake(std::make_unique<CountingInhibitor>(active));
    // Holders are told apart by address, so two constants with the same value are still two
    // holders.
    const int downloads = 0;
    const int uploads = 0;
    keepAwake.setHeld(&downloads, true);
    keepAwake.setHeld(&uploads, true);
    keepAwake.setHeld(&downloads, true);
    // Three calls but one inhibit: neither a second holder nor a repeated hold by the same one
    // adds to it.
    EXPECT_EQ(active, 1);
    keepAwake.setHeld(&uploads, false);
    EXPECT_TRUE(keepAwake.isHeld());
    // The other holder is left, so nothing is released until that one lets go as well.
    EXPECT_EQ(active, 1);
    keepAwake.setHeld(&downloads, false);
    EXPECT_EQ(active, 0);
    keepAwake.setHeld(&downloads, false);
    // Letting go without holding changes nothing; a release passed on here would take the counter
    // to -1.
    EXPECT_EQ(active, 0);
    // Without a bus the screen saver inhibitor does nothing.
    KeepAwake noBus(screenSaverIdleInhibitor(QDBusConnection(QStringLiteral("none"))));
    noBus.setHeld(&downloads, true);
    noBus.setHeld(&downloads, false);
}

} // namespace
} // namespace wendaro
