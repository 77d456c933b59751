/*
 * Pulls files out of a shared folder's tree one at a time and checks which ones come, in what
 * order, and how the walk ends. The tests build a small tree through the fixture, call next()
 * until it gives an empty optional or throws a FileHostError, then compare the paths and the error
 * code. The walk takes its access to the root at the first pull, and the host's count of open
 * accesses shows whether it was given back after a full run, a failure, a cancellation or an early
 * stop.
 */
#include "host_files_fixture.h"
#include "hosting/files/tree_walk.h"
#include "nested_folders.h"
#include "scratch_volume.h"

namespace wendaro {
namespace {

using testing::runTask;

class TreeWalkTest : public testing::HostFilesTest {
protected:
    // The relative paths the walk gives, and the code it failed with, if any.
    std::pair<QStringList, QString> drain(const QString& path, std::function<bool()> cancelCheck = {})
    {
        // The walk is a local, so it is already destroyed when a caller looks at
        // host().openAccesses after drain() returns.
        TreeWalk walk(service(), QStringLiteral("r1"), path, std::move(cancelCheck));
        QStringList paths;
        try {
            // The paths live outside the try, so a walk that fails midway still returns those it
            // gave before the failure. Exceptions other than FileHostError are not caught here and
            // fail the test.
            while (const std::optional<FileEntryDto> file = runTask(walk.next())) {
                EXPECT_EQ(file->kind, FileEntryKind::file);
                paths.append(file->relativePath);
            }
        } catch (const FileHostError& error) {
            return { paths, error.code() };
        }
        return { paths, QString() };
    }
};

TEST_F(TreeWalkTest, GivesFilesBreadthFirstWithRootRelativePaths)
{
    writeFile(QStringLiteral("x"));
    writeFile(QStringLiteral("s/y"));
    writeFile(QStringLiteral("s/t/z"));
    // A chain of folders without files must add nothing to the result: folders are walked but not
    // given.
    makeFolder(QStringLiteral("empty/deeper"));
    writeFile(QStringLiteral("s/.hidden"));
    writeFile(QStringLiteral("s/.wendaro-upload-9.part"));
    makeLink(outsidePath(), QStringLiteral("s/out"));
    // A file behind the link s/out, so that a walk that followed the link would give one path too
    // many.
    QFile(outsidePath() + QStringLiteral("/secret")).open(QIODevice::WriteOnly);

    const auto [paths, error] = drain(QString());
    EXPECT_EQ(error, QString());
    EXPECT_EQ(paths, (QStringList { QStringLiteral("x"), QStringLiteral("s/y"), QStringLiteral("s/t/z") }));
    // Started in s, the walk still gives paths that begin with s/: they are relative to the root,
    // not to the folder it started in.
    EXPECT_EQ(
        drain(QStringLiteral("s")).first, (QStringList { QStringLiteral("s/y"), QStringLiteral("s/t/z") }));
    EXPECT_EQ(host().openAccesses, 0);
}

TEST_F(TreeWalkTest, FoldersAreWalkedByTheirRealNamesEvenWhereAPeerCouldNotNameThem)
{
    // Names a peer's path may not hold, but that a walk finds on disk.
    writeFile(QStringLiteral("C:/a"));
    writeFile(QStringLiteral("back\\slash/b"));
    writeFile(QStringLiteral("later/c"));
    writeFile(QStringLiteral("later/d:\\e"));

    auto [paths, error] = drain(QString());
    EXPECT_EQ(error, QString());
    // The three folders lie side by side, and their order is not the point here. Sorting makes the
    // comparison independent of it.
    paths.sort();
    EXPECT_EQ(paths,
        (QStringList { QStringLiteral("C:/a"), QStringLiteral("back\\slash/b"), QStringLiteral("later/c"),
            QStringLiteral("later/d:\\e") }));
    EXPECT_EQ(host().openAccesses, 0);
}

TEST_F(TreeWalkTest, AFolderThatCannotBeReadEndsTheWalkAfterWhatWasGiven)
{
    writeFile(QStringLiteral("a"));
    writeFile(QStringLiteral("locked/b"));
    QFile::setPermissions(pathOf(QStringLiteral("locked")), QFileDevice::Permissions());
    std::pair<QStringList, QString> outcome;
    {
        // A process with the right to override permissions would read the locked folder all the
        // same, so the walk has to run while this guard is alive.
        const testing::WithoutPermissionOverride obeyPermissions;
        outcome = drain(QString());
    }
    // Restored before the checks, since a folder without permissions could not be emptied by an
    // ordinary user afterwards.
    QFile::setPermissions(pathOf(QStringLiteral("locked")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(outcome.first, QStringList { QStringLiteral("a") });
    EXPECT_EQ(outcome.second, QStringLiteral("entry-unavailable"));
    EXPECT_EQ(host().openAccesses, 0);
}

TEST_F(TreeWalkTest, AFolderSwappedForALinkWhileItsHiddenNamesAreAskedEndsTheWalkAsUnavailable)
{
    writeFile(QStringLiteral("a"));
    writeFile(QStringLiteral("s/b"));
    FileHostService swapping = service();
    const QString sub = pathOf(QStringLiteral("s"));
    const QString moved = pathOf(QStringLiteral("moved"));
    const QString outside = outsidePath();
    // The folder is taken by value, so the coroutine's frame holds its own copy. The captures live
    // in the lambda object instead, which must outlive every call still running.
    swapping.hiddenFileNames = [sub, moved, outside](QString folder) -> QCoro::Task<QSet<QString>> {
        if (folder == sub) {
            // The swap happens while the walk is waiting for the hidden names of s. The real
            // folder moves away, a link to a path this test never creates takes its name, and the
            // question itself fails. The walk must report this as entry-unavailable and not let
            // the runtime_error out.
            EXPECT_TRUE(QDir().rename(sub, moved));
            EXPECT_TRUE(QFile::link(outside + QStringLiteral("/gone"), sub));
            throw std::runtime_error("directory-read-failed");
        }
        co_return QSet<QString>();
    };
    TreeWalk walk(swapping, QStringLiteral("r1"), QString());
    QStringList paths;
    QString code;
    try {
        while (const std::optional<FileEntryDto> file = runTask(walk.next())) {
            paths.append(file->relativePath);
        }
    } catch (const FileHostError& error) {
        code = error.code();
    }
    EXPECT_EQ(paths, QStringList { QStringLiteral("a") });
    EXPECT_EQ(code, QStringLiteral("entry-unavailable"));
    EXPECT_EQ(host().openAccesses, 0);
}

TEST_F(TreeWalkTest, StartsOnFirstPullAndReleasesWhenStoppedEarly)
{
    writeFile(QStringLiteral("a"));
    writeFile(QStringLiteral("b"));
    {
        TreeWalk walk(service(), QStringLiteral("r1"), QString());
        // Constructing a walk opens nothing; the first next() does. At the end of the block the
        // walk is destroyed with one of the two files not yet given, and that alone must release
        // the root.
        EXPECT_EQ(host().accessesOpened, 0);
        EXPECT_TRUE(runTask(walk.next()).has_value());
        EXPECT_EQ(host().openAccesses, 1);
    }
    EXPECT_EQ(host().openAccesses, 0);

    bool canceled = false;
    TreeWalk walk(service(), QStringLiteral("r1"), QString(), [&] { return canceled; });
    EXPECT_TRUE(runTask(walk.next()).has_value());
    canceled = true;
    // A cancelled walk ends like a finished one, with an empty optional and no error. It releases
    // the root at once, while the walk object is still alive.
    EXPECT_FALSE(runTask(walk.next()).has_value());
    EXPECT_EQ(host().openAccesses, 0);
}

TEST_F(TreeWalkTest, StartFailuresAreFileHostErrors)
{
    writeFile(QStringLiteral("file"));
    EXPECT_EQ(drain(QStringLiteral("file")).second, QStringLiteral("entry-unavailable"));
    EXPECT_EQ(drain(QStringLiteral("../x")).second, QStringLiteral("entry-unavailable"));
    EXPECT_EQ(host().openAccesses, 0);
}

constexpr char kNested[] = "nested-folder-x";

// The walk opens each folder from the one it was found in, not again from the root: the
// work for a chain of nested folders grows with the number of folders, not with its square.
TEST_F(TreeWalkTest, NestedFoldersCostAboutOneOpeningEach)
{
    // Deep enough that the paths are twice as long as one system call takes.
    constexpr int kDepth = 600;
    // The predicate picks levels 300 and 600, the two where a file named f is expected below.
    ASSERT_TRUE(testing::makeNestedFolders(
        rootPath(), kDepth, kNested, [](int level) { return level == kDepth / 2 || level == kDepth; }));
    QString middle;
    QString deepest;
    // Each level adds 16 characters, 15 for the name and one for the slash, so middle is 4800
    // characters long and deepest 9600.
    for (int level = 1; level <= kDepth; ++level) {
        deepest += QLatin1String(kNested) + QLatin1Char('/');
        if (level == kDepth / 2) {
            middle = deepest;
        }
    }
    for (const bool showHidden : { true, false }) {
        TreeWalk walk(service(showHidden), QStringLiteral("r1"), QString());
        QStringList paths;
        while (const std::optional<FileEntryDto> file = runTask(walk.next(), std::chrono::minutes(2))) {
            paths.append(file->relativePath);
        }
        EXPECT_EQ(paths, (QStringList { middle + QStringLiteral("f"), deepest + QStringLiteral("f") }))
            << showHidden;
        // The root and 600 folders make 601, so the bound is 1202 openings. Going down from the
        // root for each folder would take 1 + 2 + ... + 600 = 180300 steps.
        EXPECT_LE(walk.folderOpens(), 2 * (kDepth + 1)) << showHidden;
        EXPECT_EQ(host().openAccesses, 0);
    }
    testing::removeNestedFolders(rootPath(), kDepth, kNested);
}

} // namespace
} // namespace wendaro
