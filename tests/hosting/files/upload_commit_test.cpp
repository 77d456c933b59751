/*
 * Takes uploads through their three steps on a real folder: a target is prepared together with an
 * empty temporary file, the bytes are written into that file, and the commit puts it under its
 * final name. The order is fixed, because the target made first carries the temporary path and the
 * decision to replace that the later steps rely on. Failures are judged by their error code and by
 * what is left on the disk afterwards. Disk faults come from a file system that fails a chosen
 * call, set on a copy of the service so that the other steps run normally.
 */
#include "faulty_file_system.h"
#include "host_files_fixture.h"
#include "hosting/files/directory_listing.h"
#include "hosting/files/root_access_scope.h"
#include "hosting/files/upload_commit.h"
#include "hosting/files/upload_temp_file.h"
#include "scratch_volume.h"

namespace wendaro {
namespace {

using testing::failureCode;
using testing::FaultyFileSystem;
using testing::runTask;
using Call = FaultyFileSystem::Call;

const QString kRoot = QStringLiteral("r1");

class UploadCommit : public testing::HostFilesTest {
protected:
    UploadTarget prepare(
        const QString& parent, const QString& name, std::optional<UploadConflictPolicy> policy, qint64 size)
    {
        // A refusal leaves runTask as an exception, so tests that expect one pass the task to
        // failureCode instead of calling this helper.
        return runTask(prepareUploadTarget(service(), kRoot, parent, name, policy, size));
    }

    // Writes the bytes into the target's temporary file as the receiver does.
    void receive(const UploadTarget& target, const QByteArray& bytes, const FileHostService& through)
    {
        // The lambda holds its captures by reference, which is sound because runTask returns only
        // once the whole task has ended.
        runTask(withRootAccess(
            through, kRoot, [&](const SharedRoot&, const QString& realPath) -> QCoro::Task<bool> {
                UploadTempFile file = co_await UploadTempFile::open(through, realPath, target);
                // Two writes, so that the file is put together from chunks: "hello" goes in as
                // "he" and "llo". With a single byte the first chunk is empty.
                co_await file.write(bytes.first(bytes.size() / 2));
                co_await file.write(bytes.sliced(bytes.size() / 2));
                co_await file.finish();
                co_return true;
            }));
    }
    void receive(const UploadTarget& target, const QByteArray& bytes) { receive(target, bytes, service()); }

    QStringList listedNames(const QString& path = QString())
    {
        // These are the names the host's own listing gives, without temporary uploads. The
        // fixture's namesIn is used where the tests need to see what really lies in the folder.
        QStringList names;
        for (const FileEntryDto& entry : runTask(listDirectory(service(), kRoot, path)).entries) {
            names.append(entry.name);
        }
        return names;
    }
};

TEST_F(UploadCommit, StoresANewFileThroughAHiddenTemporaryFile)
{
    makeFolder(QStringLiteral("in"));
    const UploadTarget target = prepare(QStringLiteral("in"), QStringLiteral("new.txt"), std::nullopt, 5);
    EXPECT_EQ(target.rootId, kRoot);
    EXPECT_EQ(target.parentPath, QStringLiteral("in"));
    EXPECT_EQ(target.targetName, QStringLiteral("new.txt"));
    EXPECT_FALSE(target.replaceExisting);
    // The temporary file is made in the target's own folder and so on the same volume, as a rename
    // cannot cross from one volume to another.
    EXPECT_EQ(QFileInfo(target.tempPath).path(), pathOf(QStringLiteral("in")));
    EXPECT_TRUE(isTempUploadName(QFileInfo(target.tempPath).fileName()));
    EXPECT_TRUE(target.tempPath.endsWith(QStringLiteral(".part")));
    EXPECT_EQ(QFileInfo(target.tempPath).size(), 0);
    // The temporary file already exists at this point, yet the listing must not show it.
    EXPECT_TRUE(listedNames(QStringLiteral("in")).isEmpty());

    receive(target, "hello");
    const FileEntryDto stored = runTask(commitUpload(service(), target));
    EXPECT_EQ(stored.relativePath, QStringLiteral("in/new.txt"));
    EXPECT_EQ(stored.sizeBytes, 5);
    EXPECT_EQ(readFile(QStringLiteral("in/new.txt")), QByteArray("hello"));
    // The commit leaves no second name behind: the temporary one is gone once the file is stored.
    EXPECT_EQ(namesIn(QStringLiteral("in")), QStringList { QStringLiteral("new.txt") });
    EXPECT_EQ(host().openAccesses, 0);
}

// The receiver hands over chunks of whatever size the peer's bytes arrived in; however they
// fall across the blocks written behind, and whatever the file's length, the file holds them
// in order.
TEST_F(UploadCommit, ChunksOfAnySizeAreStoredInOrder)
{
    // The sizes fall just below, on and just above 4096 bytes and 1 MiB, and some chunks are empty
    // and must change nothing. In { 1024 * 1024 - 1, 1, 1 } the second chunk reaches 1 MiB exactly
    // and the third passes it. In { 3 * 4096 + 1, 1024 * 1024 - 1 } neither chunk is a multiple of
    // 4096, but their sum, 1060864, is.
    const QList<QList<qsizetype>> chunkings { { 1 }, { 0, 3, 0 }, { 1024 * 1024 }, { 1024 * 1024 - 1, 1, 1 },
        { 7, 128 * 1024 + 3, 900 * 1000, 16 * 1024, 16 * 1024 * 1024 + 5, 1 }, { 4095 }, { 4096 },
        { 4096, 1 }, { 3 * 4096 + 1, 1024 * 1024 - 1 }, { 2 * 1024 * 1024 } };
    int round = 0;
    for (const QList<qsizetype>& sizes : chunkings) {
        QList<QByteArray> chunks;
        QByteArray all;
        for (const qsizetype size : sizes) {
            QByteArray chunk(size, Qt::Uninitialized);
            for (qsizetype i = 0; i < size; ++i) {
                // The value follows from the byte's place in the whole file, as all.size() is
                // still the length before this chunk. Since 31 is odd, 256 bytes in a row are all
                // different, so a lost or doubled byte shows. In the second round the three bytes
                // are 1, 32 and 63.
                chunk[i] = char((all.size() + i) * 31 + round);
            }
            all += chunk;
            chunks.append(chunk);
        }
        // The round is raised here, after the bytes were made, so the first file is chunks-1.bin
        // although its pattern used 0.
        const QString name = QStringLiteral("chunks-%1.bin").arg(++round);
        const UploadTarget target = prepare(QString(), name, std::nullopt, all.size());
        runTask(withRootAccess(
            service(), kRoot, [&](const SharedRoot&, const QString& realPath) -> QCoro::Task<bool> {
                UploadTempFile file = co_await UploadTempFile::open(service(), realPath, target);
                for (const QByteArray& chunk : chunks) {
                    co_await file.write(chunk);
                }
                co_await file.finish();
                co_return true;
            }));
        runTask(commitUpload(service(), target));
        EXPECT_EQ(readFile(name), all) << "chunking " << round;
    }
}

TEST_F(UploadCommit, AppliesTheConflictDecision)
{
    writeFile(QStringLiteral("a.txt"), "old");
    writeFile(QStringLiteral("a (2).txt"));
    writeFile(QStringLiteral("b (3).txt"));
    // "a (2).txt" is taken, so the next free number is 3. In "b (3).txt" the number counts as part
    // of the name: it is not raised to 4, but a new " (2)" is added behind it.
    EXPECT_EQ(prepare(QString(), QStringLiteral("a.txt"), UploadConflictPolicy::keepBoth, 1).targetName,
        QStringLiteral("a (3).txt"));
    EXPECT_EQ(prepare(QString(), QStringLiteral("b (3).txt"), UploadConflictPolicy::keepBoth, 1).targetName,
        QStringLiteral("b (3) (2).txt"));

    const UploadTarget replacing
        = prepare(QString(), QStringLiteral("a.txt"), UploadConflictPolicy::replace, 3);
    EXPECT_TRUE(replacing.replaceExisting);
    receive(replacing, "new");
    runTask(commitUpload(service(), replacing));
    EXPECT_EQ(readFile(QStringLiteral("a.txt")), QByteArray("new"));
    // Neither "a (3).txt" nor "b (3) (2).txt" is listed: preparing a target does not create its
    // final name, and those two were never committed.
    EXPECT_EQ(listedNames(),
        (QStringList { QStringLiteral("a (2).txt"), QStringLiteral("a.txt"), QStringLiteral("b (3).txt") }));
    EXPECT_EQ(namesIn(QString()).filter(QStringLiteral("backup")), QStringList());
}

TEST_F(UploadCommit, RefusesTargetsItMustNotWrite)
{
    makeFolder(QStringLiteral("folder"));
    writeFile(QStringLiteral("taken.txt"));
    writeFile(QStringLiteral("listed-hidden.txt"));
    // This file has an ordinary name and is hidden only because the host says so, unlike names
    // that are hidden by their form.
    host().hiddenPaths.insert(pathOf(QStringLiteral("listed-hidden.txt")));
    makeLink(outsidePath(), QStringLiteral("out"));
    makeLink(pathOf(QStringLiteral("taken.txt")), QStringLiteral("link.txt"));
    struct Case {
        QString parent;
        QString name;
        std::optional<UploadConflictPolicy> policy;
        qint64 size;
        QString code;
    };
    // A replace covers plain files only: a folder is refused, and so is a link, even one that
    // leads to a plain file in the same root. Without a policy a taken name is a conflict. A
    // hidden file, a parent behind a link and a parent above the root all answer
    // entry-unavailable. A negative size shares invalid-name with names that hold a slash or look
    // like a temporary upload.
    const Case cases[] = {
        { QString(), QStringLiteral("folder"), UploadConflictPolicy::replace, 1,
            QStringLiteral("name-conflict") },
        { QString(), QStringLiteral("link.txt"), UploadConflictPolicy::replace, 1,
            QStringLiteral("name-conflict") },
        { QString(), QStringLiteral("taken.txt"), std::nullopt, 1, QStringLiteral("name-conflict") },
        { QString(), QStringLiteral("listed-hidden.txt"), UploadConflictPolicy::replace, 1,
            QStringLiteral("entry-unavailable") },
        { QString(), QStringLiteral("ok.txt"), std::nullopt, -1, QStringLiteral("invalid-name") },
        { QString(), QStringLiteral("a/b.txt"), std::nullopt, 1, QStringLiteral("invalid-name") },
        { QString(), QStringLiteral(".wendaro-upload-1.part"), std::nullopt, 1,
            QStringLiteral("invalid-name") },
        { QStringLiteral("out"), QStringLiteral("x.txt"), std::nullopt, 1,
            QStringLiteral("entry-unavailable") },
        { QStringLiteral(".."), QStringLiteral("x.txt"), std::nullopt, 1,
            QStringLiteral("entry-unavailable") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            failureCode(prepareUploadTarget(service(), kRoot, c.parent, c.name, c.policy, c.size)), c.code)
            << c.name.toStdString();
    }
    FileHostService full = service();
    // The first exclusive creation fails with ENOSPC, so the lack of space is reported while
    // preparing, before any byte is received.
    full.fileSystem = std::make_shared<FaultyFileSystem>(Call::createExclusive, 1, ENOSPC);
    EXPECT_EQ(
        failureCode(prepareUploadTarget(full, kRoot, QString(), QStringLiteral("n.txt"), std::nullopt, 1)),
        QStringLiteral("insufficient-space"));
    // Only the five entries made above remain, so none of the refusals left a temporary file
    // behind.
    EXPECT_EQ(namesIn(QString()),
        (QStringList { QStringLiteral("folder"), QStringLiteral("link.txt"),
            QStringLiteral("listed-hidden.txt"), QStringLiteral("out"), QStringLiteral("taken.txt") }));
    EXPECT_TRUE(QDir(outsidePath()).isEmpty());
}

TEST_F(UploadCommit, RefusesCommitsWhoseTargetChangedAndRemovesTheTemporaryFile)
{
    const UploadTarget raced = prepare(QString(), QStringLiteral("raced.txt"), std::nullopt, 3);
    receive(raced, "new");
    // The name was free when the target was prepared and is taken only now, so the commit has to
    // notice it by itself. The other writer's content must survive.
    writeFile(QStringLiteral("raced.txt"), "someone else");
    EXPECT_EQ(failureCode(commitUpload(service(), raced)), QStringLiteral("name-conflict"));
    EXPECT_EQ(readFile(QStringLiteral("raced.txt")), QByteArray("someone else"));

    // Ten bytes were announced and three arrive.
    const UploadTarget truncated = prepare(QString(), QStringLiteral("short.txt"), std::nullopt, 10);
    receive(truncated, "abc");
    EXPECT_EQ(failureCode(commitUpload(service(), truncated)), QStringLiteral("size-mismatch"));

    // The announced size is 0, so no bytes are missing here; what the commit refuses is the absent
    // temporary file.
    const UploadTarget vanished = prepare(QString(), QStringLiteral("gone.txt"), std::nullopt, 0);
    QFile::remove(vanished.tempPath);
    EXPECT_EQ(failureCode(commitUpload(service(), vanished)), QStringLiteral("session-invalid"));

    EXPECT_EQ(namesIn(QString()), QStringList { QStringLiteral("raced.txt") });
}

TEST_F(UploadCommit, TargetsNamingAnythingButTheirOwnTemporaryFileAreRefused)
{
    writeFile(QStringLiteral("precious.txt"), "keep");
    makeFolder(QStringLiteral("sub"));
    UploadTarget forged = prepare(QStringLiteral("sub"), QStringLiteral("x.txt"), std::nullopt, 4);
    const QString realTemp = forged.tempPath;
    // The target now points at a user's file. The commit must refuse it, and the removal below
    // must end without an error and without deleting anything.
    forged.tempPath = pathOf(QStringLiteral("precious.txt"));
    EXPECT_EQ(failureCode(commitUpload(service(), forged)), QStringLiteral("session-invalid"));
    runTask(testing::voidAsBool(removeTempUploadFile(service(), forged)));
    // This name has the right form but lies in the root, while the target's parent is sub. Both
    // the form and the folder have to match before anything is removed.
    forged.tempPath = pathOf(QStringLiteral(".wendaro-upload-elsewhere.part"));
    writeFile(QStringLiteral(".wendaro-upload-elsewhere.part"));
    runTask(testing::voidAsBool(removeTempUploadFile(service(), forged))); // not in the target's folder
    EXPECT_EQ(readFile(QStringLiteral("precious.txt")), QByteArray("keep"));
    EXPECT_TRUE(exists(QStringLiteral(".wendaro-upload-elsewhere.part")));

    // With its own path back, the same call does remove the file, which shows that the earlier
    // calls spared the others because of their paths.
    forged.tempPath = realTemp;
    runTask(testing::voidAsBool(removeTempUploadFile(service(), forged)));
    EXPECT_EQ(namesIn(QStringLiteral("sub")), QStringList());
}

TEST_F(UploadCommit, AReplaceNeverLosesTheUsersFile)
{
    struct Case {
        const char* step;
        Call call;
        int nth;
        int error;
        QString code; // "no error" when the upload is stored
        QByteArray content;
    };
    // The cases follow the commit's steps: flush the new data, keep a backup by a hard link,
    // rename into place, flush the folder, remove the backup. Up to the rename a failure must
    // leave "old". After it the upload counts as stored, so a failed folder flush or clean-up is
    // no error. A link refused with EPERM does not stop the upload either, whereas ENOSPC at the
    // same step does.
    const Case cases[] = {
        { "flushing the new data", Call::sync, 1, EIO, QStringLiteral("write-failed"), "old" },
        { "flushing the new data to a full disk", Call::sync, 1, ENOSPC, QStringLiteral("insufficient-space"),
            "old" },
        { "keeping the backup", Call::link, 1, ENOSPC, QStringLiteral("insufficient-space"), "old" },
        { "keeping the backup without hard links", Call::link, 1, EPERM, QStringLiteral("no error"), "new!" },
        { "moving into place", Call::rename, 1, EROFS, QStringLiteral("read-only-volume"), "old" },
        { "flushing the folder", Call::sync, 2, EIO, QStringLiteral("no error"), "new!" },
        { "removing the backup", Call::remove, 1, EACCES, QStringLiteral("no error"), "new!" },
        { "a crash before the backup", Call::link, 1, FaultyFileSystem::kCrash, QString(), "old" },
        { "a crash before the move", Call::rename, 1, FaultyFileSystem::kCrash, QString(), "old" },
        { "a crash before the clean-up", Call::remove, 1, FaultyFileSystem::kCrash, QString(), "new!" },
    };
    for (const Case& c : cases) {
        // Written anew in each round, because an earlier case may have left "new!" in the file.
        writeFile(QStringLiteral("a.txt"), "old");
        const UploadTarget target
            = prepare(QString(), QStringLiteral("a.txt"), UploadConflictPolicy::replace, 4);
        receive(target, "new!");
        // Only the commit sees the faulty file system. Preparing and receiving use the normal one,
        // so the call numbers in the table count from the commit's first step.
        FileHostService faulty = service();
        faulty.fileSystem = std::make_shared<FaultyFileSystem>(c.call, c.nth, c.error);
        // A simulated crash comes out as an exception and not as an error code, which is why those
        // cases have an empty code.
        if (c.error == FaultyFileSystem::kCrash) {
            EXPECT_THROW(runTask(commitUpload(faulty, target)), std::runtime_error) << c.step;
        } else {
            EXPECT_EQ(failureCode(commitUpload(faulty, target)), c.code) << c.step;
        }
        EXPECT_EQ(readFile(QStringLiteral("a.txt")), c.content) << c.step;
        // After a crash the temporary file may still be there, while after a stored upload it is
        // gone. The removal has to cope with both.
        runTask(testing::voidAsBool(removeTempUploadFile(service(), target)));
        // A backup may still lie in the folder at this point, but the listing must show the user's
        // file alone.
        EXPECT_EQ(listedNames(), QStringList { QStringLiteral("a.txt") }) << c.step;
        for (const QString& name : namesIn(QString())) {
            EXPECT_FALSE(name.startsWith(QLatin1String(kTempUploadPrefix))) << c.step;
            if (name != QLatin1String("a.txt")) {
                QFile::remove(pathOf(name)); // a backup kept after a crash or a failed clean-up
            }
        }
    }
}

TEST_F(UploadCommit, WriteFailuresWhileReceivingAreMappedByTheOsErrorTable)
{
    // All three rounds use the same target, so a failed write must leave its temporary file in a
    // state that can be opened again.
    const UploadTarget target = prepare(QString(), QStringLiteral("x.bin"), std::nullopt, 8);
    // ENOSPC and EROFS have codes of their own, while EFBIG ends in the general write-failed.
    for (const auto& [call, error, code] : { std::tuple { Call::write, ENOSPC, "insufficient-space" },
             std::tuple { Call::write, EROFS, "read-only-volume" },
             std::tuple { Call::write, EFBIG, "write-failed" } }) {
        FileHostService failing = service();
        failing.fileSystem = std::make_shared<FaultyFileSystem>(call, 1, error);
        QString outcome = QStringLiteral("no error");
        try {
            // Whether the fault is reported by a write or only by finish(), it leaves through
            // receive() and is caught here.
            receive(target, "12345678", failing);
        } catch (const FileHostError& failure) {
            outcome = failure.code();
        }
        EXPECT_EQ(outcome, QString::fromLatin1(code)) << error;
    }
}

TEST_F(UploadCommit, AFullVolumeAnswersInsufficientSpace)
{
    // Mounted over the root before the target is prepared, so that the temporary file is created
    // on the small volume.
    const testing::ScratchVolume volume(rootPath(), "size=64k");
    if (!volume.isMounted()) {
        GTEST_SKIP() << "mounting a scratch volume is not permitted here";
    }
    // 512 KiB is eight times what the volume holds. Preparing still succeeds with that size; the
    // refusal comes while the bytes are stored.
    const QByteArray big(512 * 1024, 'x');
    const UploadTarget target = prepare(QString(), QStringLiteral("big.bin"), std::nullopt, big.size());
    EXPECT_EQ(failureCode(withRootAccess(service(), kRoot,
                  [&](const SharedRoot&, const QString& realPath) -> QCoro::Task<bool> {
                      UploadTempFile file = co_await UploadTempFile::open(service(), realPath, target);
                      co_await file.write(big);
                      co_await file.finish();
                      co_return true;
                  })),
        QStringLiteral("insufficient-space"));
    // The failed receiving does not count as a clean-up: the temporary file is removed by this
    // call, and after it the folder must be empty.
    runTask(testing::voidAsBool(removeTempUploadFile(service(), target)));
    EXPECT_EQ(namesIn(QString()), QStringList());
}

TEST_F(UploadCommit, AFolderSwappedForALinkCannotLeadTheBytesOutside)
{
    makeFolder(QStringLiteral("inside"));
    const UploadTarget target = prepare(QStringLiteral("inside"), QStringLiteral("x.txt"), std::nullopt, 4);
    // The folder moves away with the real temporary file in it, and a link to the outside takes
    // over its name. The path kept in the target now leads out of the root.
    ASSERT_TRUE(QDir(rootPath()).rename(QStringLiteral("inside"), QStringLiteral("moved")));
    makeLink(outsidePath(), QStringLiteral("inside"));
    // An empty file of the same name waits outside, so an opening that followed the link would
    // succeed. The refusal therefore has to come from the link and not from a missing file.
    QFile(outsidePath() + QLatin1Char('/') + QFileInfo(target.tempPath).fileName())
        .open(QIODevice::WriteOnly);

    EXPECT_EQ(failureCode(withRootAccess(service(), kRoot,
                  [&](const SharedRoot&, const QString& realPath) -> QCoro::Task<bool> {
                      UploadTempFile file = co_await UploadTempFile::open(service(), realPath, target);
                      co_await file.write("evil");
                      co_await file.finish();
                      co_return true;
                  })),
        QStringLiteral("entry-unavailable"));
    EXPECT_EQ(failureCode(commitUpload(service(), target)), QStringLiteral("entry-unavailable"));
    // Still zero bytes: neither the writing nor the commit reached the file outside.
    EXPECT_EQ(QFileInfo(outsidePath() + QLatin1Char('/') + QFileInfo(target.tempPath).fileName()).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(outsidePath() + QStringLiteral("/x.txt")));
}

} // namespace
} // namespace wendaro
