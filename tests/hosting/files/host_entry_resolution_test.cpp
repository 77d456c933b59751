/*
 * Checks which paths a client can reach below a shared root. The fixture builds a tree with plain,
 * hidden and linked entries, and the tests ask for them through the file and folder entry points,
 * comparing error codes. A refused path gives entry-unavailable whatever the cause, so the answer
 * does not tell a hidden or linked entry from a missing one. Several tests end by checking that no
 * root access is left open.
 */
#include "host_files_fixture.h"
#include "hosting/files/directory_listing.h"
#include "hosting/files/root_access_scope.h"

namespace wendaro {
namespace {

using testing::failureCode;
using testing::runTask;

class HostEntryResolution : public testing::HostFilesTest {
protected:
    HostEntryResolution()
    {
        writeFile(QStringLiteral("inside/a.txt"));
        writeFile(QStringLiteral(".secret/x.txt"));
        writeFile(QStringLiteral("shown/listed-hidden/y.txt"));
        // The link targets really exist, so a refusal cannot be explained by a missing file.
        QFile(outsidePath() + QStringLiteral("/passwd")).open(QIODevice::WriteOnly);
        makeLink(outsidePath(), QStringLiteral("escape"));
        makeLink(outsidePath() + QStringLiteral("/passwd"), QStringLiteral("inside/passwd-link"));
        makeLink(pathOf(QStringLiteral("inside")), QStringLiteral("alias"));
        // This folder has no leading dot; it is hidden only because the host lists it, which
        // covers the second way an entry can be hidden.
        host().hiddenPaths.insert(pathOf(QStringLiteral("shown/listed-hidden")));
    }

    // The action merely hands back the path, so the outcome shows whether resolving let the file
    // through: "no error" or the code of the failure.
    QString fileOutcome(
        const QString& path, bool showHiddenFiles = false, const QString& rootId = QStringLiteral("r1"))
    {
        return failureCode(withRootFile(service(showHiddenFiles), rootId, path,
            [](const HostEntry& file, const SharedRoot&) { return testing::readyTask(file.path); }));
    }

    QString folderOutcome(const QString& path)
    {
        return failureCode(listDirectory(service(), QStringLiteral("r1"), path));
    }
};

TEST_F(HostEntryResolution, ReachesEntriesInsideTheRoot)
{
    EXPECT_EQ(fileOutcome(QStringLiteral("inside/a.txt")), QStringLiteral("no error"));
    EXPECT_EQ(folderOutcome(QString()), QStringLiteral("no error"));
    EXPECT_EQ(folderOutcome(QStringLiteral("inside")), QStringLiteral("no error"));
    EXPECT_EQ(host().openAccesses, 0);
}

TEST_F(HostEntryResolution, RefusesEveryWayOutOfTheRoot)
{
    // Longer than the 255 bytes Linux file systems commonly allow for one name.
    const QString longSegment(300, QLatin1Char('x'));
    QString deepPath = QStringLiteral("inside");
    // Starts at 6 characters and adds 7 each time, ending at 5004, which is beyond the 4096 bytes
    // Linux accepts for a path in one call.
    while (deepPath.size() < 5000) {
        deepPath += QStringLiteral("/inside");
    }
    const QString refusedFiles[] = {
        QStringLiteral("escape/passwd"), // folder link pointing out of the root
        QStringLiteral("inside/passwd-link"), // file link pointing out of the root
        QStringLiteral("alias/a.txt"), // a link is refused even when it stays inside
        QStringLiteral("../outside/passwd"),
        QStringLiteral("/etc/passwd"),
        QStringLiteral("inside/a.txt/more"),
        QStringLiteral("inside"), // a folder where a file is expected
        QStringLiteral("missing.txt"),
        QStringLiteral(".secret/x.txt"),
        QStringLiteral("shown/listed-hidden/y.txt"),
        longSegment,
        deepPath + QStringLiteral("/a.txt"),
        QString(),
    };
    for (const QString& path : refusedFiles) {
        EXPECT_EQ(fileOutcome(path), QStringLiteral("entry-unavailable")) << path.left(80).toStdString();
    }
    // The folder side of the same rules. Here "inside/a.txt" is the opposite mismatch, a file
    // where a folder is expected.
    for (const QString& path : { QStringLiteral("escape"), QStringLiteral("alias"),
             QStringLiteral("inside/a.txt"), QStringLiteral(".secret"), QStringLiteral("a\\b") }) {
        EXPECT_EQ(folderOutcome(path), QStringLiteral("entry-unavailable")) << path.toStdString();
    }
    // The same path opens under r1, so only the root id causes this answer, and it has a code of
    // its own.
    EXPECT_EQ(fileOutcome(QStringLiteral("inside/a.txt"), false, QStringLiteral("r2")),
        QStringLiteral("root-unavailable"));
    // Refusals must release the access as well, not only successful calls.
    EXPECT_EQ(host().openAccesses, 0);
}

TEST_F(HostEntryResolution, HiddenEntriesAreReachableOnlyWhenShown)
{
    // The same two paths are refused above; only the showHiddenFiles argument differs.
    EXPECT_EQ(fileOutcome(QStringLiteral(".secret/x.txt"), true), QStringLiteral("no error"));
    EXPECT_EQ(fileOutcome(QStringLiteral("shown/listed-hidden/y.txt"), true), QStringLiteral("no error"));
}

TEST_F(HostEntryResolution, ActionFailuresReleaseTheAccessAndFileSystemErrorsBecomeUnavailable)
{
    // Runs an action that fails with the given exception once the root access is open, and returns
    // the resulting code. Exceptions that failureCode does not translate come out of this call.
    const auto failWith = [this](std::exception_ptr failure) {
        return failureCode(withRootAccess(service(), QStringLiteral("r1"),
            [failure](const SharedRoot&, const QString&) -> QCoro::Task<int> {
                std::rethrow_exception(failure);
                // Never reached, but it makes the lambda a coroutine. Without it the exception
                // would leave the plain call instead of being carried by the task.
                co_return 0;
            }));
    };
    // 5 is EIO on Linux, which mapOsError turns into write-failed. Here the number plays no part:
    // a FileSystemError escaping the action becomes entry-unavailable.
    EXPECT_EQ(
        failWith(std::make_exception_ptr(FileSystemError(QStringLiteral("x"), QStringLiteral("/x"), 5))),
        QStringLiteral("entry-unavailable"));
    // An error that already has a code keeps it.
    EXPECT_EQ(failWith(std::make_exception_ptr(FileHostError(QStringLiteral("entry-busy")))),
        QStringLiteral("entry-busy"));
    // Other exceptions pass through unchanged, so programming errors are not disguised as a
    // missing entry.
    EXPECT_THROW(failWith(std::make_exception_ptr(std::runtime_error("other"))), std::runtime_error);
    // One access for each of the three calls above, which proves the actions ran with an access
    // open and that each one was closed again.
    EXPECT_EQ(host().accessesOpened, 3);
    EXPECT_EQ(host().openAccesses, 0);
}

TEST_F(HostEntryResolution, RootFolderActionsGetTheRootsRealFolder)
{
    const QString folderPath = runTask(
        withRootFolder(service(), QStringLiteral("r1"), [](const HostFolder& folder, const SharedRoot& root) {
            return testing::readyTask(root.id + folder.path());
        }));
    // The canonical path is expected because the temporary folder may itself lie behind a link.
    EXPECT_EQ(folderPath, QStringLiteral("r1") + QFileInfo(rootPath()).canonicalFilePath());
    EXPECT_EQ(host().openAccesses, 0);
}

TEST_F(HostEntryResolution, AnUnreachableRootFolderIsAnUnavailableRoot)
{
    // The service still knows r1, but its folder is gone. That counts as a missing root, not as a
    // missing entry within it.
    QDir(rootPath()).removeRecursively();
    EXPECT_EQ(folderOutcome(QString()), QStringLiteral("root-unavailable"));
}

} // namespace
} // namespace wendaro
