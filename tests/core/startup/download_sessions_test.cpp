/*
 * Exercises the folder for download sessions on the real file system: its permissions, what may
 * stand in its place, and what a cleanup deletes or spares. The path is fixed below the temp
 * folder and shared by all tests here, so the fixture clears it around each one. Sessions in use
 * are told from abandoned ones by a lock that a DownloadSessionFolder object holds.
 */
#include "core/persistence/store_test_support.h"
#include "core/startup/download_sessions.h"
#include "support/await_task.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace wendaro {
namespace {

using testing::freshFolder;

class DownloadSessionsTest : public ::testing::Test {
protected:
    void SetUp() override { clearDownloadSessions(); }
    void TearDown() override { clearDownloadSessions(); }
};

// lstat looks at the path itself and does not follow a link. The mask drops the file type and
// keeps the permission and special bits. As info starts zeroed, a missing path gives 0, which
// never equals the expected 0700.
mode_t modeOf(const QString& path)
{
    struct stat info { };
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

TEST_F(DownloadSessionsTest, TheFolderIsPrivateToThisUser)
{
    const QString path = ensureDownloadSessionsFolder();
    EXPECT_EQ(path, QDir::tempPath() + QStringLiteral("/wendaro_download_sessions"));
    EXPECT_EQ(modeOf(path), mode_t(0700));

    // One left open by an older version is closed again.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    ensureDownloadSessionsFolder();
    EXPECT_EQ(modeOf(path), mode_t(0700));
}

TEST_F(DownloadSessionsTest, ALinkOrAFileInItsPlaceIsRefused)
{
    const QString elsewhere = freshFolder();
    // The link points to a real folder, so a check that merely followed it would find a usable
    // directory.
    ASSERT_TRUE(QFile::link(elsewhere, downloadSessionsPath()));
    EXPECT_THROW(ensureDownloadSessionsFolder(), DownloadSessionsFolderError);
    // Removes the link, not its target, and frees the path for the second case.
    ASSERT_TRUE(QFile::remove(downloadSessionsPath()));

    QFile plain(downloadSessionsPath());
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_THROW(ensureDownloadSessionsFolder(), DownloadSessionsFolderError);
}

TEST_F(DownloadSessionsTest, ClearingDeletesTheSessionsButNeverFollowsALink)
{
    const QString outside = freshFolder();
    QFile kept(outside + QStringLiteral("/kept.txt"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();

    const QString sessions = ensureDownloadSessionsFolder();
    ASSERT_TRUE(QDir().mkpath(sessions + QStringLiteral("/page-1/attempt-1")));
    QFile part(sessions + QStringLiteral("/page-1/attempt-1/movie.mp4.part"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.close();
    // A recursive delete that walked through this link would reach kept.txt outside the sessions
    // folder.
    ASSERT_TRUE(QFile::link(outside, sessions + QStringLiteral("/page-1/link")));

    clearDownloadSessions();
    EXPECT_FALSE(QFileInfo::exists(sessions));
    EXPECT_TRUE(QFileInfo::exists(kept.fileName()));

    // A link in the folder's own place goes, its target stays.
    ASSERT_TRUE(QFile::link(outside, sessions));
    clearDownloadSessions();
    // Asks about the link itself, as exists() would answer for its target.
    EXPECT_FALSE(QFileInfo(sessions).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(kept.fileName()));
}

TEST_F(DownloadSessionsTest, ClearingSkipsTheSessionsThatARunningInstanceHolds)
{
    std::shared_ptr<DownloadSessionFolder> held = DownloadSessionFolder::create(QStringLiteral("held"));
    ASSERT_TRUE(QDir().mkpath(held->path() + QStringLiteral("/attempt")));
    QFile copy(held->path() + QStringLiteral("/attempt/open-me.txt"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.close();
    EXPECT_EQ(modeOf(held->path()), 0700u);
    // Left by a run that crashed: its lock file is there, nobody holds it.
    std::shared_ptr<DownloadSessionFolder> crashed = DownloadSessionFolder::create(QStringLiteral("crashed"));
    // Copied first, because the pointer is null after the reset. The reset gives up the hold
    // without a call to remove(), unlike the orderly end of the held session below.
    const QString crashedPath = crashed->path();
    crashed.reset();
    const QString sessions = downloadSessionsPath();
    // A session without a lock file has no owner to wait for, so it has to go as well.
    ASSERT_TRUE(QDir().mkpath(sessions + QStringLiteral("/old-without-lock")));

    // The purge runs on a worker; a session folder asked for meanwhile waits for it.
    auto purge = startDownloadSessionsCleanup();
    auto finished = downloadSessionsCleanupFinished();
    // Only the second task is awaited before the checks, which shows that waiting for it is enough
    // to see the cleanup done. The purge task itself is awaited afterwards, so that it does not
    // outlive the test.
    testing::awaitTask(std::move(finished));
    EXPECT_TRUE(QFileInfo::exists(copy.fileName()));
    EXPECT_FALSE(QFileInfo::exists(crashedPath));
    EXPECT_FALSE(QFileInfo::exists(sessions + QStringLiteral("/old-without-lock")));
    testing::awaitTask(std::move(purge));

    held->remove();
    EXPECT_FALSE(QFileInfo::exists(held->path()));
    // With the last held session gone, nothing keeps the parent folder, and this time it is
    // deleted too.
    clearDownloadSessions();
    EXPECT_FALSE(QFileInfo::exists(sessions));
}

} // namespace
} // namespace wendaro
