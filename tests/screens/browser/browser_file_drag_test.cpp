/*
 * Checks dragging files out of the browser, from fetching them to letting them go after the drop.
 * For a host's file, BrowserFileDrag gets a local copy through the DownloadManager and hands its
 * URL to startDrag; a file of this computer is held in place instead and released when the drop
 * ends. The drag shares the download manager with downloads the person starts, so the tests also
 * check what a drag may cancel and what enters the history. Fake sources hold content back, so
 * that a drag can be stopped halfway.
 */
#include "screens/browser/browser_file_drag.h"
#include "screens/browser/fake_actions_source.h"
#include "screens/uploads/file_drop_target.h"
#include "support/await_task.h"
#include "transfers/downloads/local_file_names.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace wendaro {
namespace {

using namespace wendaro::testing;

const FileRootDto kRoot { QStringLiteral("r"), QStringLiteral("Photos"), std::nullopt };

// Without a name, the last part of the path is used: docs/a.txt gives a.txt. Passing a name lets a
// test send one that does not match the path. The 4 equals the length of "data", the content the
// tests expect.
FileEntryDto file(const QString& path, const QString& name = {})
{
    return FileEntryDto(kRoot.id, path, name.isEmpty() ? path.section(QLatin1Char('/'), -1) : name,
        FileEntryKind::file, QString(), 4, 1);
}

// The marker for a file that cannot be opened keeps a missing file apart from an empty one.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct BrowserFileDragTest : ::testing::Test {
    BrowserFileDragTest()
        : source(std::make_shared<FakeActionsSource>())
        , downloads(source, nullptr)
    {
        host.rootList = { kRoot };
        host.place = BrowserPlace { kRoot.id, QStringLiteral("docs") };
        BrowserFileDragDeps deps;
        deps.source = source;
        deps.downloads = &downloads;
        // Takes the place of the system's drag: it keeps the URLs and the data for the test and
        // ends at once. The lambda reads `drag` only when called, so it may be set up before that
        // object exists.
        deps.startDrag = [this](std::unique_ptr<QMimeData> data, QObject*) -> QCoro::Task<void> {
            dragged.append(data->urls());
            draggedData = std::move(data);
            EXPECT_TRUE(drag->dragging());
            co_return;
        };
        drag = std::make_unique<BrowserFileDrag>(deps, host);
    }
    // The drag goes first because it works with a plain pointer to the download manager. The
    // manager is then closed and awaited while the source and the host still exist.
    ~BrowserFileDragTest() override
    {
        drag.reset();
        awaitTask(downloads.closeDownloadManager());
    }

    // Every content request made so far was canceled.
    bool allRequestsCanceled() const
    {
        // An empty list counts as canceled, so a drag that fails before any content request passes
        // this check too.
        return std::all_of(source->contentTokens.begin(), source->contentTokens.end(),
            [](const CancelTokenPtr& token) { return isCanceled(token); });
    }

    std::shared_ptr<FakeActionsSource> source;
    DownloadManager downloads;
    FakeBrowserHost host;
    std::unique_ptr<BrowserFileDrag> drag;
    // One list of URLs for each drag that really started; it stays empty when the preparation
    // fails.
    QList<QList<QUrl>> dragged;
    std::unique_ptr<QMimeData> draggedData; // the last drag's
};

TEST_F(BrowserFileDragTest, AHostsFileIsFetchedIntoANewAttemptFolderUnderASafeName)
{
    // Names a host could send: an ordinary one, one that climbs folders, one with reserved
    // characters, a bare parent folder and one with a backslash.
    const QString names[] = { QStringLiteral("report.pdf"), QStringLiteral("../../.profile"),
        QStringLiteral("a:b?.txt"), QStringLiteral(".."), QStringLiteral("dir\\evil.sh") };
    QSet<QString> attemptFolders;
    int index = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // The paths docs/f1 to docs/f5 differ, so no entry is served from the copy of an earlier
        // one.
        const FileEntryDto entry = file(QStringLiteral("docs/f%1").arg(++index), name);
        const std::optional<QList<QUrl>> urls = awaitTask(drag->prepareDrag(entry));
        ASSERT_TRUE(urls);
        ASSERT_EQ(urls->size(), 1);
        ASSERT_TRUE(urls->first().isLocalFile());
        const QFileInfo local(urls->first().toLocalFile());
        EXPECT_EQ(local.fileName(), safeLocalFileName(name));
        const QString attempt = local.absolutePath();
        ASSERT_TRUE(downloads.sessionFolderPath());
        // The folder above the attempt folder must be the session folder itself, which shows that
        // the host's name did not move the file to another place. Each attempt folder must also be
        // new.
        EXPECT_EQ(
            QFileInfo(attempt).absolutePath(), QFileInfo(*downloads.sessionFolderPath()).absoluteFilePath());
        EXPECT_FALSE(attemptFolders.contains(attempt));
        attemptFolders.insert(attempt);
        EXPECT_EQ(contentOf(local.absoluteFilePath()), QByteArray("data"));
    }
    EXPECT_EQ(safeLocalFileName(QStringLiteral("../../.profile")), QStringLiteral(".profile"));
    EXPECT_FALSE(drag->preparing());
}

TEST_F(BrowserFileDragTest, ACopyAlreadyDownloadedIsDraggedWithoutAskingTheHost)
{
    const FileEntryDto entry = file(QStringLiteral("docs/a.txt"));
    const std::optional<QString> path = awaitTask(downloads.ensureDownloaded(kRoot, entry));
    ASSERT_TRUE(path);
    // Taken after the first download, so any request made by the drag would raise the count.
    const int requests = source->requests;
    awaitTask(drag->runDrag(entry, nullptr));
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_EQ(dragged.first(), QList<QUrl>({ QUrl::fromLocalFile(*path) }));
    EXPECT_EQ(source->requests, requests);
    EXPECT_FALSE(drag->dragging());
}

TEST_F(BrowserFileDragTest, AFileFetchedOnlyForADragStaysOutOfTheHistoryUntilThePersonAsksForIt)
{
    const FileEntryDto entry = file(QStringLiteral("docs/a.txt"));
    awaitTask(drag->runDrag(entry, nullptr));
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_TRUE(source->recordedDownloads.isEmpty());
    // Dragged again: still no download the person asked for.
    awaitTask(drag->runDrag(entry, nullptr));
    EXPECT_TRUE(source->recordedDownloads.isEmpty());
    // The person downloads the copy the drag made: it is theirs now, recorded once.
    EXPECT_FALSE(downloads.enqueueDownload(kRoot, entry));
    // The copy is already there, so nothing is queued and the host is not asked again; only the
    // record is added. It is written later, hence the wait on the next line.
    EXPECT_EQ(source->requests, 1);
    ASSERT_TRUE(spinUntil([&] { return !source->recordedDownloads.isEmpty(); }));
    EXPECT_TRUE(awaitTask(downloads.ensureDownloaded(kRoot, entry)));
    EXPECT_EQ(source->recordedDownloads, QStringList { "docs/a.txt" });

    // A download the person started is recorded, whoever else waits for it.
    const FileEntryDto theirs = file(QStringLiteral("docs/b.txt"));
    // Holds the content back until release(), so the drag joins a download that is still running.
    source->fallback.held = true;
    ASSERT_TRUE(downloads.enqueueDownload(kRoot, theirs));
    auto dragging = drag->runDrag(theirs, nullptr);
    source->release();
    awaitTask(std::move(dragging));
    EXPECT_EQ(source->recordedDownloads, (QStringList { "docs/a.txt", "docs/b.txt" }));
}

TEST_F(BrowserFileDragTest, AFileDraggedOutIsRefusedWhenDroppedBackOnAPageOfThisApplication)
{
    awaitTask(drag->runDrag(file(QStringLiteral("docs/a.txt")), nullptr));
    ASSERT_TRUE(draggedData);
    ASSERT_EQ(draggedData->urls().size(), 1);
    EXPECT_TRUE(draggedData->urls().first().isLocalFile());

    // The drop target of the browser and of the upload page, given what the drag carries.
    const std::shared_ptr<FileDropRegion> region = makeFileDropRegion();
    int drops = 0;
    region->setOnDrop([&](QList<UploadSourceFilePtr>) { ++drops; });
    FileDropTarget target;
    target.setRegion(region.get());
    // The events carry the very data object the drag produced. Its URLs point to local files like
    // those of any other program, so the refusal cannot rest on the kind of URL.
    QDragEnterEvent enter(
        QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, draggedData.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(&target, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(region->hovering());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, draggedData.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(&target, &drop);
    EXPECT_FALSE(region->busy());
    // The condition is never true, so this runs the event loop for the full 50 ms and gives a late
    // drop the time to arrive before the count is checked.
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(drops, 0);
}

TEST_F(BrowserFileDragTest, InSelectionModeEverySelectedFileGoesAlongButNoFolder)
{
    host.selecting = true;
    const FileEntryDto other = file(QStringLiteral("docs/b.txt"));
    const FileEntryDto sub(
        kRoot.id, QStringLiteral("docs/sub"), QStringLiteral("sub"), FileEntryKind::directory, {});
    // The dragged a.txt is not selected yet. The drag carries it first, then b.txt, and leaves out
    // the folder, while the selection grows from 2 to 3.
    host.selected = { sub, other };
    const FileEntryDto entry = file(QStringLiteral("docs/a.txt"));
    awaitTask(drag->runDrag(entry, nullptr));
    ASSERT_EQ(dragged.size(), 1);
    ASSERT_EQ(dragged.first().size(), 2);
    EXPECT_TRUE(dragged.first()[0].toLocalFile().endsWith(QStringLiteral("/a.txt")));
    EXPECT_TRUE(dragged.first()[1].toLocalFile().endsWith(QStringLiteral("/b.txt")));
    // The dragged file joined the selection.
    EXPECT_EQ(host.selected.size(), 3);
    EXPECT_FALSE(drag->canDrag(entryKey(sub)));
    // A folder yields no URL list at all, which is how a caller learns that there is nothing to
    // drag.
    EXPECT_EQ(awaitTask(drag->prepareDrag(sub)), std::nullopt);
}

// Each case runs one drag of two files, the dragged one and a selected one, and stops it in a
// different way. In the end no drag has started and the download manager has nothing running or
// queued.
TEST_F(BrowserFileDragTest, EveryWayADragFailsCancelsTheHostsContentRequest)
{
    enum class Failure { released, closed, draggedFileGone, draggedFileRefused };
    struct Case {
        const char* name;
        Failure failure;
    };
    const Case cases[] = {
        { "pointer let go before the file was there", Failure::released },
        { "page closed meanwhile", Failure::closed },
        { "the dragged file's root is gone", Failure::draggedFileGone },
        { "the host refuses the dragged file", Failure::draggedFileRefused },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++index;
        source->contentTokens.clear();
        source->holding = true;
        dragged.clear();
        FakeContent held({ QByteArray("data") }, 4, std::nullopt, true);
        // For the refusal, the first content request gets the error and the next one the held
        // content, so a second file can still be loading when the dragged one fails.
        if (c.failure == Failure::draggedFileRefused)
            source->script = { FakeContent({}, std::nullopt, QStringLiteral("entry-unavailable")), held };
        else
            source->script = { held };
        host.selecting = true;
        const FileEntryDto other = file(QStringLiteral("docs/other%1.txt").arg(index));
        host.selected = { other };
        // The index makes new paths for each case, so a file left by an earlier case is not found
        // again.
        FileEntryDto entry = file(QStringLiteral("docs/a%1.txt").arg(index));
        // No root with this id is in the host's list, so the dragged file cannot be matched to a
        // root.
        if (c.failure == Failure::draggedFileGone)
            entry.rootId = QStringLiteral("gone");

        auto run = drag->runDrag(entry, nullptr);
        if (c.failure == Failure::released || c.failure == Failure::closed) {
            // Waits until both files have been requested; stopping earlier would leave one request
            // untested. The other two cases fail by themselves and need no signal.
            ASSERT_TRUE(spinUntil([&] { return source->contentTokens.size() == 2; }));
            EXPECT_TRUE(drag->preparing());
            if (c.failure == Failure::released)
                drag->cancelDrag();
            else
                drag.reset();
        }
        // Must end even when the drag object was destroyed above while this task was still
        // waiting.
        awaitTask(std::move(run));
        EXPECT_TRUE(dragged.isEmpty());
        // The refusal is exempt, since that request was ended by the host's error and not by a
        // cancel. The next two checks still cover it.
        EXPECT_TRUE(allRequestsCanceled() || c.failure == Failure::draggedFileRefused);
        // Whatever the drag fetched for itself is not left running.
        ASSERT_TRUE(spinUntil([&] { return downloads.runningCount() == 0 && downloads.queuedCount() == 0; }));
        EXPECT_FALSE(downloads.findDownloadTask(other) && downloads.findDownloadTask(other)->isActive());
        // Closing the page destroyed the drag, and the next case needs a new one. It gets no
        // startDrag, as the cases here end before a drag starts.
        if (!drag) {
            BrowserFileDragDeps deps;
            deps.source = source;
            deps.downloads = &downloads;
            drag = std::make_unique<BrowserFileDrag>(deps, host);
        }
        EXPECT_FALSE(drag->preparing());
    }
}

TEST_F(BrowserFileDragTest, ADragLeavesADownloadTheUserStartedRunning)
{
    source->script = { FakeContent({ QByteArray("data") }, 4, std::nullopt, true) };
    const FileEntryDto entry = file(QStringLiteral("docs/a.txt"));
    ASSERT_TRUE(downloads.enqueueDownload(kRoot, entry));
    // The drag waits for the person's download instead of starting its own, so one content request
    // is all there is.
    auto run = drag->runDrag(entry, nullptr);
    ASSERT_TRUE(spinUntil([&] { return source->contentTokens.size() == 1; }));
    drag->cancelDrag();
    awaitTask(std::move(run));
    // Canceling ends only the drag's wait. The token belongs to a download the person asked for,
    // which goes on to completion once the content is released.
    EXPECT_FALSE(isCanceled(source->contentTokens.first()));
    source->release();
    ASSERT_TRUE(
        spinUntil([&] { return downloads.findDownloadTask(entry)->status == DownloadStatus::completed; }));
}

TEST(BrowserFileDragLocal, ThisComputersFilesAreHandedInPlaceAndLetGoWhenTheDropEnds)
{
    auto source = std::make_shared<FakeActionsSource>();
    source->local = true;
    DownloadManager downloads(source, nullptr);
    FakeBrowserHost host;
    host.rootList = { kRoot };
    host.place = BrowserPlace { kRoot.id, QString() };
    QStringList held;
    int released = 0;
    // The -1 tells a drag that did not start from one that started with 0 files released.
    int releasedWhenDragStarted = -1;
    std::optional<CompletionSignal> drop;
    BrowserFileDragDeps deps;
    deps.source = source;
    deps.downloads = &downloads;
    // Plays the step that holds a shared file in place. The returned callback counts releases, and
    // a missing file throws, which reaches the drag when it awaits this task.
    deps.holdLocalFile = [&](FileRootDto, FileEntryDto entry) -> QCoro::Task<HeldDragFile> {
        if (entry.name == QLatin1String("missing.txt"))
            throw std::runtime_error("not a file");
        held.append(entry.relativePath);
        co_return HeldDragFile { QStringLiteral("/shared/") + entry.relativePath,
            [&released] { ++released; } };
    };
    QList<QUrl> urls;
    deps.startDrag = [&](std::unique_ptr<QMimeData> given, QObject*) -> QCoro::Task<void> {
        urls = given->urls();
        releasedWhenDragStarted = released;
        // Waits on a copy, as `drop` is assigned a new signal for the second drag. Completing
        // `drop` also ends the wait on the copy.
        const CompletionSignal wait = *drop;
        co_await wait;
    };
    auto drag = std::make_unique<BrowserFileDrag>(deps, host);

    // Has to be set before the drag runs, because startDrag reads it. Each drag gets a new signal,
    // since a completed one would end the drop at once.
    drop = CompletionSignal();
    host.selecting = true;
    host.selected = { file(QStringLiteral("missing.txt")), file(QStringLiteral("b.txt")) };
    auto run = drag->runDrag(file(QStringLiteral("a.txt")), nullptr);
    ASSERT_TRUE(spinUntil([&] { return drag->dragging(); }));
    // The file that could not be reached is left out; the others go.
    EXPECT_EQ(urls,
        QList<QUrl>({ QUrl::fromLocalFile(QStringLiteral("/shared/a.txt")),
            QUrl::fromLocalFile(QStringLiteral("/shared/b.txt")) }));
    // No file may be let go before the drop ends, or its receiver could find it gone.
    EXPECT_EQ(releasedWhenDragStarted, 0);
    drop->complete();
    awaitTask(std::move(run));
    // Two releases for a.txt and b.txt; the missing file was not held, so there is nothing to
    // release for it.
    EXPECT_EQ(released, 2);
    EXPECT_EQ(source->requests, 0);

    // A page closed during the drop lets go as well.
    drop = CompletionSignal();
    host.selecting = false;
    auto again = drag->runDrag(file(QStringLiteral("a.txt")), nullptr);
    ASSERT_TRUE(spinUntil([&] { return drag->dragging(); }));
    drag.reset();
    // Checked before the drop completes: destroying the drag itself releases the file, raising the
    // count from 2 to 3. The task is still waiting and ends after the signal below.
    EXPECT_EQ(released, 3);
    drop->complete();
    awaitTask(std::move(again));
    awaitTask(downloads.closeDownloadManager());
}

} // namespace
} // namespace wendaro
