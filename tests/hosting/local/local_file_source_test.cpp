/*
 * Runs a local file source against real shared folders and checks three things side by side: the
 * answer, the names and contents left on disk, and the recorded history. The fixture shares one
 * folder, and its helpers fill that folder, list it with hidden names included and turn the
 * history into short lines. Asynchronous calls are mostly run to their end one at a time, either
 * for their result or for the error code they fail with. The upload tests follow one path: a
 * preparation announces files and gives a session id, each file is then sent under that id, and
 * the session ends when all files are in or when it is canceled.
 */
#include "core/async/file_job_queue.h"
#include "core/files/no_app_to_open_error.h"
#include "hosting/files/directory_listing.h"
#include "hosting/files/file_system_error.h"
#include "hosting/files/path_lock.h"
#include "hosting/files/stalled_roots.h"
#include "hosting/files/stalling_file_system.h"
#include "hosting/local/local_browse_session.h"
#include "hosting/local/local_file_source.h"
#include "hosting/roots/shared_roots_fixture.h"
#include "support/time_scale.h"
#include "transfers/api/remote_api_exception.h"
#include "transfers/history/recent_files_notifier.h"

#include <QElapsedTimer>
#include <QStandardPaths>

namespace wendaro {
namespace {

using testing::hostErrorCode;
using testing::runTask;
using testing::runVoidTask;

// Hands out the given chunks; calls the hook after giving chunk i.
class ChunkStream : public ByteStream {
public:
    explicit ChunkStream(QList<QByteArray> chunks, std::function<void(int)> afterChunk = {})
        : m_chunks(std::move(chunks))
        , m_afterChunk(std::move(afterChunk))
    {
    }
    // The hook runs when the chunk has been picked but before the caller receives it. A cancel
    // made for chunk 1 is therefore already set when that chunk arrives.
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        // Once the chunks are used up, every further call reports the end again.
        if (m_next == m_chunks.size()) {
            co_return std::nullopt;
        }
        const QByteArray chunk = m_chunks[m_next];
        if (m_afterChunk) {
            m_afterChunk(m_next);
        }
        ++m_next;
        co_return chunk;
    }
    QCoro::Task<void> close() override { co_return; }

private:
    QList<QByteArray> m_chunks;
    std::function<void(int)> m_afterChunk;
    int m_next = 0;
};

UploadFileMetadataDto upload(const QString& id, const QString& name, qint64 size)
{
    return UploadFileMetadataDto { id, name, size, std::nullopt, std::nullopt };
}

// The entry's name is the last part of the path: A/x.txt gives x.txt, and a path without a slash
// is its own name.
FileEntryDto fileEntry(const QString& rootId, const QString& path)
{
    return FileEntryDto(rootId, path, path.section(QLatin1Char('/'), -1), FileEntryKind::file, QString());
}

class LocalFileSourceTest : public testing::SharedRootsTest {
protected:
    // The source member is built before this body runs, so the folder is shared while the source
    // already exists.
    LocalFileSourceTest()
    {
        m_photos = folder(QStringLiteral("Photos"));
        m_root = share(m_photos);
        m_rootDto = FileRootDto { m_root.id, m_root.displayName, std::nullopt };
    }

    LocalFileSource& source() { return m_source; }
    const FileRootDto& root() const { return m_rootDto; }
    QString pathOf(const QString& relative) const { return m_photos + QLatin1Char('/') + relative; }
    void put(const QString& relative, const QByteArray& content = QByteArrayLiteral("data"))
    {
        writeFile(pathOf(relative), content);
    }
    // The marker keeps a missing or unreadable file apart from an empty one in a failed
    // comparison.
    QByteArray contentOf(const QString& relative) const
    {
        QFile file(pathOf(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<missing>");
    }
    // Every name in the folder, hidden ones included.
    QStringList namesIn(const QString& relative = QString()) const
    {
        // The temporary files of uploads are hidden, so a listing without hidden names would miss
        // the leftovers that the upload tests look for.
        QStringList names
            = QDir(relative.isEmpty() ? m_photos : pathOf(relative))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Capital letters sort before small ones here, so New comes before b.txt in the expected
        // lists.
        names.sort();
        return names;
    }
    QList<RecentFileEntry> history() { return container().read(recentFilesProvider).state(); }
    // The history has its newest entry first. Prepending turns it round, so the lines read in the
    // order the changes were made. An entry whose direction is not local gets a mark, so each
    // comparison of lines checks the direction as well.
    QStringList historyLines()
    {
        QStringList lines;
        for (const RecentFileEntry& entry : history()) {
            lines.prepend(enumName(entry.action) + QLatin1Char(' ') + entry.relativePath
                + (entry.oldRelativePath ? QStringLiteral(" from ") + *entry.oldRelativePath : QString())
                + (entry.direction == RecentFileDirection::local ? QString() : QStringLiteral(" NOT LOCAL")));
        }
        return lines;
    }
    // Sends the bytes as one chunk and gives their exact count as the size. The file id is passed
    // for the argument after it too, which is how a valid upload looks in these tests.
    FileEntryDto uploadBytes(const QString& sessionId, const QString& fileId, const QByteArray& bytes)
    {
        return runTask(source().uploadFile(sessionId, fileId, fileId, QString(), bytes.size(),
            std::make_unique<ChunkStream>(QList<QByteArray> { bytes }), {}, nullptr));
    }
    QList<FileEntryDto> drain(FileEntryStream& stream)
    {
        QList<FileEntryDto> files;
        // The limit ends the loop even if a faulty stream never reports its end. A walk of more
        // than 100 files would be cut here.
        for (int i = 0; i < 100; ++i) {
            std::optional<FileEntryDto> next = runTask(stream.next());
            if (!next) {
                break;
            }
            files.append(*next);
        }
        return files;
    }

    QString m_photos;
    SharedRoot m_root;
    FileRootDto m_rootDto;
    LocalFileSource m_source { container() };
};

// A shared folder that no longer exists must still be answered, in its place but without a
// modification time, and the delete setting must show in the result.
TEST_F(LocalFileSourceTest, RootsAnswerEverySharedRootInOrderWithTheSettings)
{
    const SharedRoot gone = share(folder(QStringLiteral("Gone")));
    // The folder is removed only after it was shared, so its root stays in the settings while the
    // disk no longer has it.
    QDir(gone.localPath).removeRecursively();
    runVoidTask(settings().setUseTrashForDeletes(false));
    const FileRootsResult result = runTask(source().roots());
    ASSERT_EQ(result.roots.size(), 2);
    EXPECT_EQ(result.roots[0].id, m_root.id);
    EXPECT_EQ(result.roots[0].name, QStringLiteral("Photos"));
    EXPECT_TRUE(result.roots[0].modifiedMs.has_value());
    EXPECT_EQ(result.roots[1].id, gone.id);
    EXPECT_EQ(result.roots[1].modifiedMs, std::nullopt);
    EXPECT_TRUE(result.canWrite);
    EXPECT_FALSE(result.deletesUseTrash);

    // With no shared folder left, opening a session still succeeds: it has an empty list of roots
    // and a usable source.
    runVoidTask(settings().setSharedRoots({}));
    const BrowseSession session = runTask(openLocalBrowseSession(container()));
    EXPECT_TRUE(session.roots.isEmpty());
    EXPECT_TRUE(session.canWrite);
    ASSERT_TRUE(session.source);
    EXPECT_TRUE(session.source->isLocal());
    EXPECT_EQ(session.source->displayName(), QStringLiteral("This Device"));
}

// The server's listings of a shared folder whose reads are stuck, many at once: the host's own
// browser lists, reads and tells the roots of its other folder in their usual time, not behind
// them. Once a listing of the stuck folder gave up on its reads, the browser's work on that
// folder answers at once, as a listing cut short or an unavailable folder.
TEST_F(LocalFileSourceTest, TheBrowserIsNotQueuedBehindAStalledFolder)
{
    put(QStringLiteral("b.txt"), "bravo");
    const SharedRoot stuck = share(folder(QStringLiteral("Stuck")));
    writeFile(stuck.localPath + QStringLiteral("/s.txt"), "sierra");
    auto stalling
        = std::make_shared<testing::StallingFileSystem>(QFileInfo(stuck.localPath).canonicalFilePath());
    // Only this copy of the server's access gets the stalling file system. The fixture's source
    // does not use it, so what the browser later answers for the stuck folder comes from the root
    // being marked as stalled, not from a stuck read of its own.
    FileHostService server = createSharedRootsAccess(container());
    server.fileSystem = stalling;
    const ListingLimits limits { 2000, testing::scaled(std::chrono::milliseconds(3000)) };
    std::vector<std::shared_ptr<testing::TaskOutcome<FileListDto>>> listings;
    // Starts more listings than there are workers, so that listings are still waiting for a turn
    // when every worker is taken.
    for (int i = 0; i < fileWorkerCount() + kMaxStalledFileJobs; ++i) {
        listings.push_back(std::make_shared<testing::TaskOutcome<FileListDto>>());
        testing::collectTask(listDirectory(server, stuck.id, QString(), {}, limits), listings.back());
    }
    // The measuring may begin only when at least as many reads are stuck as there are workers.
    // Otherwise the browser could be quick just because it came first.
    ASSERT_TRUE(testing::spinUntil([&] { return stalling->stalledReads() >= fileWorkerCount(); }));

    QElapsedTimer clock;
    clock.start();
    const FileListDto listing = runTask(source().list(m_root.id, QString(), nullptr));
    ASSERT_EQ(listing.entries.size(), 1);
    EXPECT_EQ(listing.entries[0].name, QStringLiteral("b.txt"));
    FileContentStream content = runTask(source().readContent(
        root(), fileEntry(m_root.id, QStringLiteral("b.txt")), FileContentPurpose::download, nullptr));
    EXPECT_EQ(runTask(content.chunks->next()).value_or(QByteArray()), QByteArray("bravo"));
    // Lets go of the open file before the next step.
    content.chunks.reset();
    const FileRootsResult roots = runTask(source().roots());
    ASSERT_EQ(roots.roots.size(), 2);
    EXPECT_TRUE(roots.roots[0].modifiedMs.has_value());
    // Had the browser waited behind the stuck listings, it would have needed at least about their
    // time budget.
    EXPECT_LT(clock.elapsed(), limits.timeBudget.count()) << "well before the stuck listings' time";
    // No listing may have finished yet. This proves that the browser's calls above ran while the
    // folder was still stuck.
    EXPECT_TRUE(
        std::none_of(listings.begin(), listings.end(), [](const auto& outcome) { return outcome->done; }));

    // The root counts as stalled after a listing gave up on its reads, so the second half of the
    // test has to wait for the listings to end.
    for (const auto& outcome : listings) {
        ASSERT_TRUE(testing::spinUntil([&] { return outcome->done; }));
    }
    clock.restart();
    const FileListDto cut = runTask(source().list(stuck.id, QString(), nullptr));
    // An empty list alone would look like an empty folder. The truncated flag tells the two apart.
    EXPECT_TRUE(cut.truncated);
    EXPECT_TRUE(cut.entries.isEmpty());
    const FileRootDto stuckRoot { stuck.id, stuck.displayName, std::nullopt };
    // Opening the walk succeeds even for the stalled folder. The error comes with the first
    // request for an entry.
    std::unique_ptr<FileEntryStream> walk = runTask(source().tree(stuckRoot,
        FileEntryDto(stuck.id, QString(), QString(), FileEntryKind::directory, QString()), nullptr));
    EXPECT_EQ(hostErrorCode(walk->next()), QStringLiteral("entry-unavailable"));
    EXPECT_LT(clock.elapsed(), testing::scaled(std::chrono::milliseconds(1000)).count()) << "at once";

    stalling->release();
    // Released reads need a moment to finish, and until the mark is gone a new listing would be
    // cut short like the one above.
    ASSERT_TRUE(testing::spinUntil([&] { return !isRootStalled(stuck.id); }));
    const FileListDto relisted = runTask(source().list(stuck.id, QString(), nullptr));
    ASSERT_EQ(relisted.entries.size(), 1);
    EXPECT_EQ(relisted.entries[0].name, QStringLiteral("s.txt"));
}

// Covers the calls that change nothing. They must leave the history empty, which the last line
// checks after all of them have run.
TEST_F(LocalFileSourceTest, ListingWalkingAndReadingWorkAndAreNotRecorded)
{
    put(QStringLiteral("b.txt"));
    put(QStringLiteral("A/x.txt"));
    put(QStringLiteral("A/deep/y.txt"));
    put(QStringLiteral(".secret"));
    // One different byte in 700 KiB of equal ones lets the comparison notice chunks that are lost,
    // repeated or in the wrong order around it.
    QByteArray big(700 * 1024, 'x');
    big[123456] = 'y';
    put(QStringLiteral("big.bin"), big);

    const FileListDto listing = runTask(source().list(m_root.id, QString(), nullptr));
    QStringList names;
    for (const FileEntryDto& entry : listing.entries) {
        names.append(entry.name);
    }
    // The folder comes first and the hidden file is left out.
    EXPECT_EQ(
        names, (QStringList { QStringLiteral("A"), QStringLiteral("b.txt"), QStringLiteral("big.bin") }));
    EXPECT_FALSE(listing.truncated);

    // The token is canceled before the call starts. The result is empty but not marked as
    // truncated, so a canceled listing does not look like one that hit a limit.
    const auto canceled = std::make_shared<CancelToken>();
    canceled->cancel(QStringLiteral("Browser closed"));
    const FileListDto stopped = runTask(source().list(m_root.id, QString(), canceled));
    EXPECT_TRUE(stopped.entries.isEmpty());
    EXPECT_FALSE(stopped.truncated);

    std::unique_ptr<FileEntryStream> walk = runTask(source().tree(root(),
        FileEntryDto(
            m_root.id, QStringLiteral("A"), QStringLiteral("A"), FileEntryKind::directory, QString()),
        nullptr));
    QStringList walked;
    for (const FileEntryDto& file : drain(*walk)) {
        walked.append(file.relativePath);
    }
    // The walk gives files only, with paths from the shared root and not from the folder it
    // started in. The files of a folder come before those of its subfolder.
    EXPECT_EQ(walked, (QStringList { QStringLiteral("A/x.txt"), QStringLiteral("A/deep/y.txt") }));
    // The walk has to be gone before the open accesses are counted below, so that it cannot add to
    // them.
    walk.reset();

    FileContentStream content = runTask(source().readContent(
        root(), fileEntry(m_root.id, QStringLiteral("big.bin")), FileContentPurpose::download, nullptr));
    EXPECT_EQ(content.length, big.size());
    QByteArray read;
    int chunks = 0;
    while (std::optional<QByteArray> chunk = runTask(content.chunks->next())) {
        ASSERT_FALSE(chunk->isEmpty());
        read += *chunk;
        // At most 99 chunks may carry the 716800 bytes, so they must hold more than 7240 bytes on
        // average. The limit also ends a stream that never finishes.
        ASSERT_LT(++chunks, 100);
    }
    EXPECT_EQ(read, big);
    // The content object still exists at this point, so reading to the end must be enough to give
    // the access back.
    EXPECT_EQ(shell().openAccesses(m_photos), 0) << "the access ends with the stream";

    // Hiding a file from the listing is not enough: asking for it by its exact path has to fail
    // too.
    EXPECT_EQ(hostErrorCode(source().readContent(root(), fileEntry(m_root.id, QStringLiteral(".secret")),
                  FileContentPurpose::download, nullptr)),
        QStringLiteral("entry-unavailable"));
    EXPECT_TRUE(history().isEmpty());
}

// Such names are ordinary folder names on Linux. The walk must neither take C: for an absolute
// path nor turn the backslash into a separator.
TEST_F(LocalFileSourceTest, AWalkGivesFoldersNamedLikeADriveOrWithABackslash)
{
    put(QStringLiteral("C:/a.txt"));
    put(QStringLiteral("x\\y/b.txt"));
    put(QStringLiteral("z/c.txt"));
    std::unique_ptr<FileEntryStream> walk = runTask(source().tree(root(),
        FileEntryDto(m_root.id, QString(), m_root.displayName, FileEntryKind::directory, QString()),
        nullptr));
    QStringList walked;
    for (const FileEntryDto& file : drain(*walk)) {
        walked.append(file.relativePath);
    }
    // This test is about the paths and not their order, so they are sorted before the comparison.
    walked.sort();
    EXPECT_EQ(walked,
        (QStringList {
            QStringLiteral("C:/a.txt"), QStringLiteral("x\\y/b.txt"), QStringLiteral("z/c.txt") }));
}

// Makes one change of each kind and then compares the disk and the history in one go, so the
// expected lists at the end depend on the order of the steps above them.
TEST_F(LocalFileSourceTest, ChangesAreMadeAndRecordedAsLocal)
{
    put(QStringLiteral("a.txt"));
    put(QStringLiteral("gone.txt"));
    put(QStringLiteral("trashed.txt"));

    const FileEntryDto renamed = runTask(
        source().rename(root(), fileEntry(m_root.id, QStringLiteral("a.txt")), QStringLiteral("b.txt")));
    EXPECT_EQ(renamed.relativePath, QStringLiteral("b.txt"));
    const FileEntryDto created = runTask(source().createFolderIn(root(), QString(), QStringLiteral("New")));
    EXPECT_EQ(created.kind, FileEntryKind::directory);

    const DeleteEntryResponseDto trashed = runTask(
        source().deleteItem(root(), fileEntry(m_root.id, QStringLiteral("trashed.txt")), std::nullopt));
    EXPECT_EQ(trashed, (DeleteEntryResponseDto { QStringLiteral("trashed.txt"), QStringLiteral("trash") }));
    // The desktop trash keeps the deleted files in this folder below the user's data directory, so
    // finding the file there shows that it was moved and not erased.
    const QString trashFiles = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Trash/files");
    EXPECT_TRUE(QFileInfo::exists(trashFiles + QStringLiteral("/trashed.txt")));

    // With the setting off, the same call without any token deletes for good and says so in its
    // mode.
    runVoidTask(settings().setUseTrashForDeletes(false));
    const DeleteEntryResponseDto deleted = runTask(
        source().deleteItem(root(), fileEntry(m_root.id, QStringLiteral("gone.txt")), std::nullopt));
    EXPECT_EQ(deleted.mode, QStringLiteral("permanent"));

    EXPECT_EQ(namesIn(), (QStringList { QStringLiteral("New"), QStringLiteral("b.txt") }));
    EXPECT_EQ(historyLines(),
        (QStringList { QStringLiteral("rename b.txt from a.txt"), QStringLiteral("createFolder New"),
            QStringLiteral("trash trashed.txt"), QStringLiteral("delete gone.txt") }));
    // A local change has no other device behind it, so no fingerprint is recorded.
    EXPECT_TRUE(history().first().peerFingerprint == std::nullopt);
    EXPECT_EQ(history().first().rootDisplayName, QStringLiteral("Photos"));

    // A failing change is not recorded and reaches the caller with its code.
    EXPECT_EQ(hostErrorCode(source().createFolderIn(root(), QString(), QStringLiteral("New"))),
        QStringLiteral("name-conflict"));
    // Still the rename, the new folder and the two deletions: the refused folder added nothing.
    EXPECT_EQ(history().size(), 4);
}

TEST_F(LocalFileSourceTest, AFailingTrashIsAskedAgainWithTheRetryToken)
{
    put(QStringLiteral("a.txt"));
    // Only the move to the trash is made to fail. For other methods the hook gives no answer of
    // its own.
    shell().answer = [](const QString& method, const QVariantMap&) -> std::optional<ChannelReply> {
        return method == QLatin1String("moveToTrash")
            ? std::optional(ChannelReply::failure(QStringLiteral("trash-unavailable")))
            : std::nullopt;
    };
    EXPECT_EQ(hostErrorCode(
                  source().deleteItem(root(), fileEntry(m_root.id, QStringLiteral("a.txt")), std::nullopt)),
        QStringLiteral("trash-unavailable"));
    // The failed move must leave the file in place, since the second attempt works on the same
    // file.
    EXPECT_EQ(namesIn(), QStringList { QStringLiteral("a.txt") });
    // The setting still asks for the trash here. It is the token that permits the permanent
    // deletion.
    const DeleteEntryResponseDto answer = runTask(source().deleteItem(root(),
        fileEntry(m_root.id, QStringLiteral("a.txt")), QString::fromLatin1(kPermanentDeleteRetryToken)));
    EXPECT_EQ(answer.mode, QStringLiteral("permanent"));
    EXPECT_TRUE(namesIn().isEmpty());
    // One line for two attempts: the one that failed is not recorded.
    EXPECT_EQ(historyLines(), QStringList { QStringLiteral("delete a.txt") });
}

// Takes three files through one session: one keeps both versions, one has a free name and needs no
// decision, and one replaces the existing file.
TEST_F(LocalFileSourceTest, UploadsFollowEachConflictPolicy)
{
    put(QStringLiteral("a.txt"), QByteArrayLiteral("old"));
    put(QStringLiteral("r.txt"), QByteArrayLiteral("old"));
    const QList<UploadFileMetadataDto> files { upload(QStringLiteral("f1"), QStringLiteral("a.txt"), 3),
        upload(QStringLiteral("f2"), QStringLiteral("n.txt"), 3),
        upload(QStringLiteral("f3"), QStringLiteral("r.txt"), 3) };

    // Undecided conflicts: reported in file order, and nothing is left behind.
    try {
        runTask(source().prepareUpload(root(), QString(), files, {}, std::nullopt));
        // Reached only when the preparation did not throw. Without this line the test would pass
        // with no conflict reported at all.
        ADD_FAILURE() << "no conflict reported";
    } catch (const RemoteApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("name-conflict"));
        EXPECT_EQ(error.message(), QStringLiteral("Upload conflicts require a decision"));
        EXPECT_EQ(error.details().toJsonText(),
            QByteArrayLiteral(R"({"conflicts":[{"fileId":"f1","name":"a.txt","reason":"exists"},)"
                              R"({"fileId":"f3","name":"r.txt","reason":"exists"}]})"));
    }
    // The second file had no conflict, yet its temporary file must be gone as well, because the
    // preparation fails as a whole.
    EXPECT_EQ(namesIn(), (QStringList { QStringLiteral("a.txt"), QStringLiteral("r.txt") }));

    const PrepareUploadResponseDto prepared = runTask(source().prepareUpload(root(), QString(), files,
        { { QStringLiteral("f1"), UploadConflictPolicy::keepBoth },
            { QStringLiteral("f3"), UploadConflictPolicy::replace } },
        std::nullopt));
    EXPECT_EQ(QUuid::fromString(prepared.sessionId).version(), QUuid::Random);
    // The name a.txt is taken, so keeping both gives the new file the name a (2).txt, and this is
    // settled during the preparation, before any byte is sent.
    EXPECT_EQ(prepared.files.value(QStringLiteral("f1")),
        (PreparedUploadFileDto { QStringLiteral("f1"), QStringLiteral("a (2).txt") }));
    EXPECT_EQ(prepared.files.value(QStringLiteral("f2")).targetName, QStringLiteral("n.txt"));
    EXPECT_EQ(prepared.files.value(QStringLiteral("f3")).targetName, QStringLiteral("r.txt"));

    // Progress is the running total after each chunk: ne gives 2 of 3, and w then gives 3 of 3.
    QList<std::pair<qint64, qint64>> progress;
    const FileEntryDto first = runTask(source().uploadFile(
        prepared.sessionId, QStringLiteral("f1"), QStringLiteral("f1"), QStringLiteral("text/plain"), 3,
        std::make_unique<ChunkStream>(QList<QByteArray> { QByteArrayLiteral("ne"), QByteArrayLiteral("w") }),
        [&](qint64 sent, qint64 total) {
            progress.append({ sent, total });
        },
        nullptr));
    EXPECT_EQ(first.relativePath, QStringLiteral("a (2).txt"));
    EXPECT_EQ(progress, (QList<std::pair<qint64, qint64>> { { 2, 3 }, { 3, 3 } }));
    uploadBytes(prepared.sessionId, QStringLiteral("f2"), QByteArrayLiteral("two"));
    uploadBytes(prepared.sessionId, QStringLiteral("f3"), QByteArrayLiteral("new"));

    // This list includes hidden names, so it also shows that no temporary file is left once all
    // three uploads are done.
    EXPECT_EQ(namesIn(),
        (QStringList { QStringLiteral("a (2).txt"), QStringLiteral("a.txt"), QStringLiteral("n.txt"),
            QStringLiteral("r.txt") }));
    // Keeping both must not touch the old file. Only the replaced one changes its content.
    EXPECT_EQ(contentOf(QStringLiteral("a.txt")), QByteArrayLiteral("old"));
    EXPECT_EQ(contentOf(QStringLiteral("a (2).txt")), QByteArrayLiteral("new"));
    EXPECT_EQ(contentOf(QStringLiteral("r.txt")), QByteArrayLiteral("new"));
    EXPECT_EQ(historyLines(),
        (QStringList { QStringLiteral("upload a (2).txt"), QStringLiteral("upload n.txt"),
            QStringLiteral("upload r.txt") }));
    EXPECT_TRUE(source().pendingUploadFiles(prepared.sessionId).isEmpty());
    // The finished session is gone: its file ids are no longer accepted.
    EXPECT_EQ(
        hostErrorCode(source().uploadFile(prepared.sessionId, QStringLiteral("f1"), QStringLiteral("f1"),
            QString(), 1, std::make_unique<ChunkStream>(QList<QByteArray> { "x" }), {}, nullptr)),
        QStringLiteral("token-invalid"));
}

TEST_F(LocalFileSourceTest, ASessionIsKeptOnlyForTheSameRoot)
{
    const SharedRoot other = share(folder(QStringLiteral("Other")));
    const FileRootDto otherDto { other.id, other.displayName, std::nullopt };
    // Uses the file's name as its id too, and returns only the session id, which is what the
    // checks below compare.
    const auto prepare = [&](const FileRootDto& target, const QString& name, std::optional<QString> session) {
        return runTask(source().prepareUpload(target, QString(), { upload(name, name, 1) }, {}, session))
            .sessionId;
    };
    // An unknown session id is no error: the preparation starts a new session under an id of its
    // own.
    const QString first = prepare(root(), QStringLiteral("1.txt"), QStringLiteral("unknown-session"));
    EXPECT_NE(first, QStringLiteral("unknown-session"));
    EXPECT_EQ(prepare(root(), QStringLiteral("2.txt"), first), first);
    // A further preparation in the same session adds to the files still awaited instead of
    // replacing them.
    EXPECT_EQ(source().pendingUploadFiles(first),
        (QStringList { QStringLiteral("1.txt"), QStringLiteral("2.txt") }));
    // A session belongs to one root, so the same id given with another root leads to a new
    // session.
    EXPECT_NE(prepare(otherDto, QStringLiteral("3.txt"), first), first);

    // The same file announced again in its session leaves one temporary file for it.
    EXPECT_EQ(prepare(root(), QStringLiteral("2.txt"), first), first);
    // One temporary file each for 1.txt and 2.txt. The one for 3.txt lies in the other folder and
    // is not counted here.
    EXPECT_EQ(namesIn().size(), 2);
}

// Lets one upload be refused, one be canceled and one be too long, then cancels the whole session,
// and checks after these steps which temporary files are left.
TEST_F(LocalFileSourceTest, FailedAndCanceledUploadsLeaveNoTemporaryFile)
{
    const PrepareUploadResponseDto prepared = runTask(source().prepareUpload(root(), QString(),
        { upload(QStringLiteral("f1"), QStringLiteral("a.txt"), 4),
            upload(QStringLiteral("f2"), QStringLiteral("b.txt"), 4),
            upload(QStringLiteral("f3"), QStringLiteral("c.txt"), 4) },
        {}, std::nullopt));
    EXPECT_EQ(namesIn().size(), 3) << "one hidden temporary file per announced file";

    // The two ids name different files of the same session. Both are known, but they do not belong
    // together, so the upload is refused.
    EXPECT_EQ(
        hostErrorCode(source().uploadFile(prepared.sessionId, QStringLiteral("f1"), QStringLiteral("f2"),
            QString(), 4, std::make_unique<ChunkStream>(QList<QByteArray> { "abcd" }), {}, nullptr)),
        QStringLiteral("token-invalid"));

    const auto cancel = std::make_shared<CancelToken>();
    EXPECT_EQ(hostErrorCode(source().uploadFile(prepared.sessionId, QStringLiteral("f1"),
                  QStringLiteral("f1"), QString(), 4,
                  std::make_unique<ChunkStream>(QList<QByteArray> { "ab", "cd" },
                      [cancel](int chunk) {
                          // The cancel falls while the second and last chunk is handed over. All 4
                          // announced bytes would then be there, and the upload must still end as
                          // canceled.
                          if (chunk == 1) {
                              cancel->cancel(QStringLiteral("Canceled"));
                          }
                      }),
                  {}, cancel)),
        QStringLiteral("canceled"));
    // Six bytes arrive for a file announced with 4.
    EXPECT_EQ(
        hostErrorCode(source().uploadFile(prepared.sessionId, QStringLiteral("f2"), QStringLiteral("f2"),
            QString(), 4, std::make_unique<ChunkStream>(QList<QByteArray> { "abcdef" }), {}, nullptr)),
        QStringLiteral("size-mismatch"));
    // Only the third file's temporary file is left: the canceled and the oversized upload each
    // removed their own.
    EXPECT_EQ(namesIn().size(), 1) << namesIn().join(QLatin1Char(' ')).toStdString();
    // A failed upload does not take its file off the session's list, so all three are still
    // awaited.
    EXPECT_EQ(source().pendingUploadFiles(prepared.sessionId),
        (QStringList { QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3") }));

    runVoidTask(source().cancelUpload(prepared.sessionId));
    // Canceling a session that does not exist passes without an error.
    runVoidTask(source().cancelUpload(QStringLiteral("unknown")));
    EXPECT_TRUE(namesIn().isEmpty());
    // The third file was never sent, but the canceled session took its id along.
    EXPECT_EQ(
        hostErrorCode(source().uploadFile(prepared.sessionId, QStringLiteral("f3"), QStringLiteral("f3"),
            QString(), 4, std::make_unique<ChunkStream>(QList<QByteArray> { "abcd" }), {}, nullptr)),
        QStringLiteral("token-invalid"));
    EXPECT_TRUE(history().isEmpty());
}

TEST_F(LocalFileSourceTest, AFailedPreparationRemovesWhatItHadPrepared)
{
    // Writing a file inside it creates the folder whose name the second upload asks for.
    put(QStringLiteral("Folder/x"));
    // The second file takes the name of a folder: a conflict no policy can settle.
    EXPECT_EQ(hostErrorCode(source().prepareUpload(root(), QString(),
                  { upload(QStringLiteral("f1"), QStringLiteral("a.txt"), 1),
                      upload(QStringLiteral("f2"), QStringLiteral("Folder"), 1) },
                  { { QStringLiteral("f2"), UploadConflictPolicy::replace } }, std::nullopt)),
        QStringLiteral("name-conflict"));
    // The slash makes the second name invalid. By then the first file of the same call may already
    // have its temporary file.
    EXPECT_EQ(hostErrorCode(source().prepareUpload(root(), QString(),
                  { upload(QStringLiteral("f1"), QStringLiteral("a.txt"), 1),
                      upload(QStringLiteral("f2"), QStringLiteral("bad/name"), 1) },
                  {}, std::nullopt)),
        QStringLiteral("invalid-name"));
    // Neither failed preparation may leave the temporary file of a.txt behind, and the folder
    // itself must be untouched.
    EXPECT_EQ(namesIn(), QStringList { QStringLiteral("Folder") });
}

// A file id given twice in one preparation: the later one counts, and the earlier one's
// temporary file goes at once, not when the session ends (nothing would remove it then).
TEST_F(LocalFileSourceTest, AFileIdGivenTwiceInOnePreparationLeavesOneTemporaryFile)
{
    const PrepareUploadResponseDto prepared = runTask(source().prepareUpload(root(), QString(),
        { upload(QStringLiteral("f1"), QStringLiteral("first.txt"), 2),
            upload(QStringLiteral("f1"), QStringLiteral("second.txt"), 2) },
        {}, std::nullopt));
    // The answer holds one entry per file id, and it carries the name of the later file.
    EXPECT_EQ(prepared.files.value(QStringLiteral("f1")).targetName, QStringLiteral("second.txt"));
    EXPECT_EQ(namesIn().size(), 1) << namesIn().join(QLatin1Char(' ')).toStdString();
    runVoidTask(source().cancelUpload(prepared.sessionId));
    EXPECT_TRUE(namesIn().isEmpty()) << namesIn().join(QLatin1Char(' ')).toStdString();

    // The same when the preparation fails afterwards.
    put(QStringLiteral("Folder/x"));
    // The id f1 comes twice before f2 fails on the folder's name, so the cleanup has to cover the
    // replaced temporary file as well as the current one.
    EXPECT_EQ(hostErrorCode(source().prepareUpload(root(), QString(),
                  { upload(QStringLiteral("f1"), QStringLiteral("a.txt"), 1),
                      upload(QStringLiteral("f1"), QStringLiteral("b.txt"), 1),
                      upload(QStringLiteral("f2"), QStringLiteral("Folder"), 1) },
                  { { QStringLiteral("f2"), UploadConflictPolicy::replace } }, std::nullopt)),
        QStringLiteral("name-conflict"));
    EXPECT_EQ(namesIn(), QStringList { QStringLiteral("Folder") });
}

TEST_F(LocalFileSourceTest, ChangesWaitForTheServersChangesInTheSameFolder)
{
    // Stands in for a change by the server that is still under way. The ticket holds the lock of
    // the folder in which the new folder is to be made.
    std::optional<PathLockTable::Ticket> serverChange
        = PathLockTable::instance().enter(PathLockTable::keyFor(m_root.id, QString()));
    bool done = false;
    // The coroutine uses the test's variables by reference, and its captures live in this named
    // lambda, so both have to exist until it has finished. The two strings are its own locals and
    // stay alive across the wait.
    auto create = [&]() -> QCoro::Task<void> {
        const QString parent;
        const QString name = QStringLiteral("New");
        co_await source().createFolderIn(root(), parent, name);
        done = true;
    };
    QCoro::Task<void> running = create();
    // This wait is meant to run out: for 200 milliseconds the change must not finish while the
    // ticket is held.
    EXPECT_FALSE(testing::spinUntil([&] { return done; }, std::chrono::milliseconds(200)));
    EXPECT_TRUE(namesIn().isEmpty());
    // Gives the lock back, which is the only thing the waiting change needs to go on.
    serverChange.reset();
    EXPECT_TRUE(testing::spinUntil([&] { return done; }));
    EXPECT_EQ(namesIn(), QStringList { QStringLiteral("New") });
}

TEST_F(LocalFileSourceTest, OpeningAFileFallsBackToShowingIt)
{
    put(QStringLiteral("a.txt"));
    runVoidTask(source().openLocal(root(), fileEntry(m_root.id, QStringLiteral("a.txt"))));
    EXPECT_EQ(desktop().opened.size(), 1);
    EXPECT_TRUE(desktop().revealed.isEmpty());

    // The desktop now refuses to open files, so the source has to show the file in its folder
    // instead. The call still counts as a success.
    desktop().opens = false;
    runVoidTask(source().openLocal(root(), fileEntry(m_root.id, QStringLiteral("a.txt"))));
    EXPECT_EQ(desktop().revealed.size(), 1);
    // The opening that fell back to showing the file is recorded like the first one, and both
    // share one entry with a count of 2.
    EXPECT_EQ(historyLines(), QStringList { QStringLiteral("openLocal a.txt") }) << "the two openings merge";
    EXPECT_EQ(history().first().count, 2);

    // Neither shows it: the failure says so, for the page to tell in words of its own.
    desktop().reveals = false;
    QString refusedPath;
    try {
        runVoidTask(source().openLocal(root(), fileEntry(m_root.id, QStringLiteral("a.txt"))));
    } catch (const NoAppToOpenError& error) {
        refusedPath = error.path();
    }
    // The refused attempt to show the file is still in the desktop's list, so its last entry is
    // the path the error must name. Had nothing been thrown, the path would be empty and the
    // comparison would fail.
    EXPECT_EQ(refusedPath, desktop().revealed.last().toLocalFile());
    EXPECT_TRUE(refusedPath.endsWith(QStringLiteral("/a.txt"))) << refusedPath.toStdString();
    // The count stays at 2, so an opening that failed both ways is not recorded.
    EXPECT_EQ(history().first().count, 2);

    // Saving is recorded through a call of its own, and the entry keeps the path the file was
    // saved to.
    runVoidTask(source().recordSave(
        root(), fileEntry(m_root.id, QStringLiteral("a.txt")), QStringLiteral("/home/u/a.txt")));
    EXPECT_EQ(history().first().action, RecentFileAction::save);
    EXPECT_EQ(history().first().localPath, QStringLiteral("/home/u/a.txt"));
}

} // namespace
} // namespace wendaro
