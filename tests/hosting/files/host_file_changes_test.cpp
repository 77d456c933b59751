/*
 * Checks creating, renaming and deleting entries below a shared root, on a real temporary folder.
 * A change passes through path and name rules, a lock on its folder and then the file-system
 * layer, and the tests fail it at each of these stages. Failures come from three sources: the tree
 * itself, a FaultyFileSystem put into the service, and real permissions or a small mounted volume.
 * Beside the error code, most tests compare the folder's contents, because a refused change must
 * leave nothing behind.
 */
#include "faulty_file_system.h"
#include "host_files_fixture.h"
#include "hosting/files/directory_listing.h"
#include "hosting/files/host_file_changes.h"
#include "hosting/files/path_lock.h"
#include "scratch_volume.h"

namespace wendaro {
namespace {

using testing::failureCode;
using testing::FaultyFileSystem;
using testing::runTask;

const QString kRoot = QStringLiteral("r1");

// The helpers run a change to its end and return its result, for cases that should succeed. Where
// a failure is expected, the tests pass the task to failureCode instead.
class HostFileChanges : public testing::HostFilesTest {
protected:
    FileEntryDto createFolder(const QString& parent, const QString& name)
    {
        return runTask(createFolderOnHost(service(), kRoot, parent, name));
    }
    FileEntryDto rename(const QString& path, const QString& newName)
    {
        return runTask(renameEntryOnHost(service(), kRoot, path, newName));
    }
    DeleteResult remove(const QString& path, DeleteMode mode)
    {
        return runTask(deleteEntryOnHost(service(), kRoot, path, mode));
    }

    // Receiver for QCoro::connect, which calls the callback only while this object exists.
    QObject m_context;
};

TEST_F(HostFileChanges, CreatesAFolderAndAnswersItsEntry)
{
    makeFolder(QStringLiteral("a"));
    const FileEntryDto created = createFolder(QStringLiteral("a"), QStringLiteral("New"));
    EXPECT_EQ(created.relativePath, QStringLiteral("a/New"));
    EXPECT_EQ(created.kind, FileEntryKind::directory);
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("a/New"))).isDir());
    EXPECT_EQ(createFolder(QString(), QStringLiteral("Top")).relativePath, QStringLiteral("Top"));
}

// Occupies the lock of one folder until the gate is completed. The parameters are taken by value
// because the coroutine outlives the call that started it, and references to temporaries would
// dangle.
QCoro::Task<void> holdFolder(QString rootId, QString path, CompletionSignal gate)
{
    // Named: GCC 12 destroys a closure created inside a co_await expression twice.
    auto waitForGate = [gate]() -> QCoro::Task<void> { co_await gate; };
    co_await runPathLocked(rootId, path, waitForGate);
}

TEST_F(HostFileChanges, WaitsForEarlierChangesInTheSameFolderOnly)
{
    makeFolder(QStringLiteral("a"));
    CompletionSignal gate;
    // A QCoro task starts at once and goes on after its handle is dropped, so the root folder is
    // locked before the two changes below are started.
    holdFolder(kRoot, QString(), gate);
    bool rootChanged = false;
    bool otherFolderChanged = false;
    QCoro::connect(createFolderOnHost(service(), kRoot, QString(), QStringLiteral("x")), &m_context,
        [&](const FileEntryDto&) { rootChanged = true; });
    QCoro::connect(createFolderOnHost(service(), kRoot, QStringLiteral("a"), QStringLiteral("y")), &m_context,
        [&](const FileEntryDto&) { otherFolderChanged = true; });
    // The change in "a" finishes while the root folder is still locked, which shows that folders
    // are locked separately and a parent does not block its child.
    ASSERT_TRUE(testing::spinUntil([&] { return otherFolderChanged; }));
    // One more round of events gives a change that wrongly ignored the lock the chance to show
    // itself; without it the next checks could pass too early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(rootChanged);
    EXPECT_FALSE(exists(QStringLiteral("x")));
    // Ends the holding coroutine and so frees the lock; the waiting change must then go through by
    // itself.
    gate.complete();
    ASSERT_TRUE(testing::spinUntil([&] { return rootChanged; }));
}

TEST_F(HostFileChanges, RefusesFoldersItCannotOrMustNotCreate)
{
    writeFile(QStringLiteral("taken.txt"));
    makeFolder(QStringLiteral("docs"));
    makeFolder(QStringLiteral(".secret"));
    makeLink(outsidePath(), QStringLiteral("out"));
    // The link's target exists here. What counts is that a link occupies its name just as a file
    // or folder does.
    makeLink(outsidePath(), QStringLiteral("dangling-name"));
    struct Case {
        QString parent;
        QString name;
        QString code;
    };
    // An empty parent means the root folder. A name problem gives invalid-name, an unusable parent
    // gives entry-unavailable, and a name already in use gives name-conflict.
    const Case cases[] = {
        { QString(), QStringLiteral("taken.txt"), QStringLiteral("name-conflict") },
        { QString(), QStringLiteral("docs"), QStringLiteral("name-conflict") },
        { QString(), QStringLiteral("dangling-name"), QStringLiteral("name-conflict") },
        { QString(), QStringLiteral("a/b"), QStringLiteral("invalid-name") },
        { QString(), QStringLiteral(".."), QStringLiteral("invalid-name") },
        { QString(), QStringLiteral(".wendaro-upload-x"), QStringLiteral("invalid-name") },
        { QStringLiteral(".secret"), QStringLiteral("inner"), QStringLiteral("entry-unavailable") },
        { QStringLiteral("out"), QStringLiteral("inner"), QStringLiteral("entry-unavailable") },
        { QStringLiteral("missing"), QStringLiteral("inner"), QStringLiteral("entry-unavailable") },
        { QStringLiteral("taken.txt"), QStringLiteral("inner"), QStringLiteral("entry-unavailable") },
        { QStringLiteral("../outside"), QStringLiteral("inner"), QStringLiteral("entry-unavailable") },
        // A malformed parent answers first, whatever the name.
        { QStringLiteral("../outside"), QStringLiteral("a/b"), QStringLiteral("entry-unavailable") },
        { QStringLiteral("C:/x"), QStringLiteral(".."), QStringLiteral("entry-unavailable") },
        { QStringLiteral("docs\\x"), QStringLiteral("bad:name"), QStringLiteral("entry-unavailable") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureCode(createFolderOnHost(service(), kRoot, c.parent, c.name)), c.code)
            << c.parent.toStdString() << " / " << c.name.toStdString();
    }
    EXPECT_EQ(
        failureCode(createFolderOnHost(service(), QStringLiteral("gone"), QString(), QStringLiteral("x"))),
        QStringLiteral("root-unavailable"));
    // Two of the parents lead outside the root, through the link "out" and through "..", so this
    // proves nothing was created there before the refusal.
    EXPECT_TRUE(QDir(outsidePath()).isEmpty());
    EXPECT_EQ(host().openAccesses, 0);
}

TEST_F(HostFileChanges, RenamesEntriesAndLeavesTheSameNameAlone)
{
    writeFile(QStringLiteral("d/a.txt"), "A");
    makeFolder(QStringLiteral("d/sub"));
    const FileEntryDto renamed = rename(QStringLiteral("d/a.txt"), QStringLiteral("b.txt"));
    EXPECT_EQ(renamed.relativePath, QStringLiteral("d/b.txt"));
    EXPECT_EQ(readFile(QStringLiteral("d/b.txt")), QByteArray("A"));
    EXPECT_FALSE(exists(QStringLiteral("d/a.txt")));
    EXPECT_EQ(rename(QStringLiteral("d/sub"), QStringLiteral("Sub2")).kind, FileEntryKind::directory);

    // Renaming to the current name has to succeed. A plain check for an existing target would find
    // the entry itself and report a conflict.
    const QStringList before = namesIn(QStringLiteral("d"));
    EXPECT_EQ(rename(QStringLiteral("d/b.txt"), QStringLiteral("b.txt")).name, QStringLiteral("b.txt"));
    EXPECT_EQ(namesIn(QStringLiteral("d")), before);
}

TEST_F(HostFileChanges, ChangesOnlyTheLetterCaseOfAName)
{
    writeFile(QStringLiteral("photo.jpg"), "P");
    EXPECT_EQ(
        rename(QStringLiteral("photo.jpg"), QStringLiteral("Photo.jpg")).name, QStringLiteral("Photo.jpg"));
    // The whole listing is compared, so a copy left under the old name or under a temporary one
    // would show.
    EXPECT_EQ(namesIn(QString()), QStringList { QStringLiteral("Photo.jpg") });

    // A different entry that really has the new name is never replaced.
    writeFile(QStringLiteral("PHOTO.jpg"), "other");
    // Needs a case-sensitive file system, where both files exist side by side. A target differing
    // only in case must therefore be recognised as the same entry or another one, not judged by
    // its name alone.
    EXPECT_EQ(failureCode(renameEntryOnHost(
                  service(), kRoot, QStringLiteral("Photo.jpg"), QStringLiteral("PHOTO.jpg"))),
        QStringLiteral("name-conflict"));
    EXPECT_EQ(readFile(QStringLiteral("PHOTO.jpg")), QByteArray("other"));
    EXPECT_EQ(readFile(QStringLiteral("Photo.jpg")), QByteArray("P"));
}

TEST_F(HostFileChanges, AFailedCaseOnlyRenameKeepsTheFileUnderItsOwnName)
{
    writeFile(QStringLiteral("photo.jpg"), "P");
    FileHostService failing = service();
    // Breaks the very first rename, so the operation stops before anything has been moved.
    failing.fileSystem = std::make_shared<FaultyFileSystem>(FaultyFileSystem::Call::rename, 1, EBUSY);
    EXPECT_EQ(failureCode(renameEntryOnHost(
                  failing, kRoot, QStringLiteral("photo.jpg"), QStringLiteral("Photo.jpg"))),
        QStringLiteral("entry-busy"));
    // Neither the new name nor a temporary one may remain after the failure.
    EXPECT_EQ(namesIn(QString()), QStringList { QStringLiteral("photo.jpg") });
}

TEST_F(HostFileChanges, RefusesRenamesThatConflictOrLeaveTheRules)
{
    writeFile(QStringLiteral("a.txt"));
    writeFile(QStringLiteral("b.txt"));
    makeLink(outsidePath(), QStringLiteral("out"));
    writeFile(QStringLiteral(".hidden.txt"));
    struct Case {
        QString path;
        QString newName;
        QString code;
    };
    // ".Wendaro-Upload-1" has capitals, while the folder test uses the lower-case form; both
    // spellings have to be refused. The empty path is the root itself, which cannot be renamed.
    const Case cases[] = {
        { QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("name-conflict") },
        { QStringLiteral("a.txt"), QStringLiteral("x/y"), QStringLiteral("invalid-name") },
        { QStringLiteral("a.txt"), QStringLiteral(".."), QStringLiteral("invalid-name") },
        { QStringLiteral("a.txt"), QStringLiteral(".Wendaro-Upload-1"), QStringLiteral("invalid-name") },
        { QStringLiteral("a.txt"), QStringLiteral("../outside/a.txt"), QStringLiteral("invalid-name") },
        { QString(), QStringLiteral("root"), QStringLiteral("entry-unavailable") },
        { QStringLiteral("out"), QStringLiteral("in"), QStringLiteral("entry-unavailable") },
        { QStringLiteral(".hidden.txt"), QStringLiteral("shown.txt"), QStringLiteral("entry-unavailable") },
        { QStringLiteral("missing"), QStringLiteral("x"), QStringLiteral("entry-unavailable") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureCode(renameEntryOnHost(service(), kRoot, c.path, c.newName)), c.code)
            << c.path.toStdString() << " -> " << c.newName.toStdString();
    }
    // One listing after all the rows shows that none of them moved anything, including the link
    // and the hidden file, which namesIn reports too.
    EXPECT_EQ(namesIn(QString()),
        (QStringList { QStringLiteral(".hidden.txt"), QStringLiteral("a.txt"), QStringLiteral("b.txt"),
            QStringLiteral("out") }));
}

TEST_F(HostFileChanges, DeletesPermanentlyWithoutFollowingLinks)
{
    writeFile(QStringLiteral("f.txt"));
    writeFile(QStringLiteral("tree/a/b/c.txt"));
    // Serves as a witness: a delete that followed the link in "tree/a/out" would remove this file.
    QFile(outsidePath() + QStringLiteral("/keep")).open(QIODevice::WriteOnly);
    makeLink(outsidePath(), QStringLiteral("tree/a/out"));

    EXPECT_EQ(remove(QStringLiteral("f.txt"), DeleteMode::permanent),
        (DeleteResult { QStringLiteral("f.txt"), DeleteMode::permanent }));
    // The folder is not empty, so its contents have to go as well, with the link removed as an
    // entry of its own.
    EXPECT_EQ(remove(QStringLiteral("tree"), DeleteMode::permanent).deletedPath, QStringLiteral("tree"));
    EXPECT_EQ(namesIn(QString()), QStringList());
    EXPECT_TRUE(QFileInfo::exists(outsidePath() + QStringLiteral("/keep")));
    // The empty path names the shared root, which must not be deletable.
    EXPECT_EQ(failureCode(deleteEntryOnHost(service(), kRoot, QString(), DeleteMode::permanent)),
        QStringLiteral("entry-unavailable"));
}

TEST_F(HostFileChanges, DeletesToTheTrashOrSaysTheTrashIsUnavailable)
{
    writeFile(QStringLiteral("folder/inner.txt"));
    writeFile(QStringLiteral("keep.txt"));
    EXPECT_EQ(remove(QStringLiteral("folder"), DeleteMode::trash).mode, DeleteMode::trash);
    // The test host records what it was asked to trash. Only the folder is listed, so it was
    // handed over as a whole and not file by file.
    EXPECT_EQ(host().trashed, QStringList { pathOf(QStringLiteral("folder")) });

    host().trashAvailable = false;
    EXPECT_EQ(failureCode(deleteEntryOnHost(service(), kRoot, QStringLiteral("keep.txt"), DeleteMode::trash)),
        QStringLiteral("trash-unavailable"));
    // Without a trash the entry must stay; falling back to a permanent delete would lose data the
    // user expected to get back.
    EXPECT_TRUE(exists(QStringLiteral("keep.txt")));
}

TEST_F(HostFileChanges, FailuresOfTheChangeAreMappedByTheOsErrorTable)
{
    writeFile(QStringLiteral("a.txt"));
    struct Case {
        FaultyFileSystem::Call call;
        int error;
        QString code;
    };
    // ENOENT gives write-failed here although a missing path normally gives entry-unavailable: the
    // path was already resolved, and it is the change itself that fails.
    const Case cases[] = {
        { FaultyFileSystem::Call::makeFolder, ENOSPC, QStringLiteral("insufficient-space") },
        { FaultyFileSystem::Call::makeFolder, EROFS, QStringLiteral("read-only-volume") },
        { FaultyFileSystem::Call::makeFolder, EACCES, QStringLiteral("entry-busy") },
        { FaultyFileSystem::Call::makeFolder, ENOENT, QStringLiteral("write-failed") },
        { FaultyFileSystem::Call::rename, ENOSPC, QStringLiteral("insufficient-space") },
        { FaultyFileSystem::Call::rename, EBUSY, QStringLiteral("entry-busy") },
        { FaultyFileSystem::Call::rename, EPIPE, QStringLiteral("write-failed") },
        { FaultyFileSystem::Call::remove, EROFS, QStringLiteral("read-only-volume") },
        { FaultyFileSystem::Call::remove, EIO, QStringLiteral("write-failed") },
        { FaultyFileSystem::Call::remove, EPERM, QStringLiteral("entry-busy") },
    };
    for (const Case& c : cases) {
        FileHostService failing = service();
        // A new instance for each row starts its counts at zero, so nth 1 is the first call of
        // that kind in this operation.
        failing.fileSystem = std::make_shared<FaultyFileSystem>(c.call, 1, c.error);
        QString code;
        // The row's call selects the operation that reaches it: creating for makeFolder, renaming
        // for rename, permanent deletion for remove.
        if (c.call == FaultyFileSystem::Call::makeFolder) {
            code = failureCode(createFolderOnHost(failing, kRoot, QString(), QStringLiteral("new")));
        } else if (c.call == FaultyFileSystem::Call::rename) {
            code = failureCode(
                renameEntryOnHost(failing, kRoot, QStringLiteral("a.txt"), QStringLiteral("b.txt")));
        } else {
            code = failureCode(
                deleteEntryOnHost(failing, kRoot, QStringLiteral("a.txt"), DeleteMode::permanent));
        }
        EXPECT_EQ(code, c.code) << c.error;
        // Later rows reuse a.txt, so each failure has to leave it in place under its old name.
        EXPECT_EQ(namesIn(QString()), QStringList { QStringLiteral("a.txt") }) << c.error;
    }
}

TEST_F(HostFileChanges, AReadOnlyFolderRefusesEveryChangeAsBusy)
{
    writeFile(QStringLiteral("locked/a.txt"));
    // Without write permission a folder refuses new, renamed and removed entries, while read and
    // execute still let a.txt be found. The kernel answers EACCES, which maps to entry-busy.
    QFile::setPermissions(pathOf(QStringLiteral("locked")),
        QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::ExeUser);
    // Results are collected first and checked after the permissions are back, so a failed check
    // cannot leave the folder locked.
    QStringList codes;
    {
        // Has to be a named object so that it lasts for the whole block; an unnamed temporary
        // would be gone before the first call.
        const testing::WithoutPermissionOverride obeyPermissions;
        codes << failureCode(
            createFolderOnHost(service(), kRoot, QStringLiteral("locked"), QStringLiteral("new")))
              << failureCode(renameEntryOnHost(
                     service(), kRoot, QStringLiteral("locked/a.txt"), QStringLiteral("b.txt")))
              << failureCode(deleteEntryOnHost(
                     service(), kRoot, QStringLiteral("locked/a.txt"), DeleteMode::permanent));
    }
    // Write permission is needed again before a.txt and its folder can be removed.
    QFile::setPermissions(pathOf(QStringLiteral("locked")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(codes, QStringList(3, QStringLiteral("entry-busy")));
    EXPECT_EQ(namesIn(QStringLiteral("locked")), QStringList { QStringLiteral("a.txt") });
}

TEST_F(HostFileChanges, FullAndReadOnlyVolumesAnswerTheirOwnCodes)
{
    // Mounted over the root folder, so r1 now leads to this volume. The limit of four inodes
    // includes the volume's own top folder, which leaves room for three more.
    const testing::ScratchVolume volume(rootPath(), "size=64k,nr_inodes=4");
    // Mounting usually needs privileges the test run may lack, so the test is skipped instead of
    // failing.
    if (!volume.isMounted()) {
        GTEST_SKIP() << "mounting a scratch volume is not permitted here";
    }
    QStringList codes;
    // With that limit d0, d1 and d2 fit and d3 runs out of inodes, which the kernel reports as
    // ENOSPC although bytes are still free.
    for (int i = 0; i < 4; ++i) {
        codes << failureCode(createFolderOnHost(service(), kRoot, QString(), QStringLiteral("d%1").arg(i)));
    }
    // Only the last code is checked, so the test does not depend on how many folders fitted before
    // it.
    EXPECT_EQ(codes.last(), QStringLiteral("insufficient-space"));
    ASSERT_TRUE(volume.makeReadOnly());
    // d0 was created above, so the path resolves and the refusal comes from the volume (EROFS),
    // not from a missing entry.
    EXPECT_EQ(failureCode(renameEntryOnHost(service(), kRoot, QStringLiteral("d0"), QStringLiteral("e0"))),
        QStringLiteral("read-only-volume"));
    EXPECT_EQ(failureCode(deleteEntryOnHost(service(), kRoot, QStringLiteral("d0"), DeleteMode::permanent)),
        QStringLiteral("read-only-volume"));
}

} // namespace
} // namespace wendaro
