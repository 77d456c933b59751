#include "core/persistence/profile_lock.h"
#include "core/persistence/store_test_support.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

namespace wendaro {
namespace {

using testing::freshFolder;

constexpr char kChildProfileVariable[] = "WENDARO_TEST_CHILD_PROFILE";
constexpr char kStaleLocksVariable[] = "WENDARO_TEST_STALE_LOCKS";

TEST(ProfileLock, OneHolderAtATimeUntilItLetsGo)
{
    // The folder of a new profile does not exist yet.
    const QString preferences = freshFolder() + QStringLiteral("/Wendaro/preferences.json");
    std::unique_ptr<ProfileLock> first = ProfileLock::tryTake(preferences);
    ASSERT_TRUE(first);
    EXPECT_TRUE(QFileInfo::exists(ProfileLock::lockFilePath(preferences)));
    EXPECT_EQ(ProfileLock::tryTake(preferences), nullptr);
    // Another profile is another lock.
    EXPECT_TRUE(ProfileLock::tryTake(freshFolder() + QStringLiteral("/preferences.json")));

    first.reset();
    EXPECT_FALSE(QFileInfo::exists(ProfileLock::lockFilePath(preferences)));
    EXPECT_TRUE(ProfileLock::tryTake(preferences));
}

// The holder of HeldByAnotherProcessUntilItDies: takes the lock, says so, and waits to be
// killed (at most a minute).
TEST(ProfileLock, DISABLED_ChildHoldsTheLock)
{
    const QString preferences = qEnvironmentVariable(kChildProfileVariable);
    ASSERT_FALSE(preferences.isEmpty());
    const std::unique_ptr<ProfileLock> held = ProfileLock::tryTake(preferences);
    ASSERT_TRUE(held);
    std::fputs("holding\n", stdout);
    std::fflush(stdout);
    QThread::sleep(60);
}

TEST(ProfileLock, HeldByAnotherProcessUntilItDiesThenTakenOver)
{
    const QString preferences = freshFolder() + QStringLiteral("/preferences.json");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildProfileVariable), preferences);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=ProfileLock.DISABLED_ChildHoldsTheLock") });
    QByteArray output;
    while (!output.contains("holding") && child.waitForReadyRead(60000)) {
        output += child.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("holding")) << output.toStdString();
    EXPECT_EQ(ProfileLock::tryTake(preferences), nullptr);

    // Killed, it leaves its lock file behind: the next start takes it over.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_TRUE(QFileInfo::exists(ProfileLock::lockFilePath(preferences)));
    EXPECT_TRUE(ProfileLock::tryTake(preferences));
}

// A profile folder as an earlier run or another user left it: `lock` the lock file's mode
// (none: no lock file), `owner` its owner, `folder` the folder's mode.
struct StaleLockCase {
    const char* name;
    int lock;
    uid_t owner;
    int folder;
    enum { taken, held, fails } expected;
};

constexpr uid_t kOwnUser = uid_t(-1);
constexpr uid_t kOtherUser = 65534;
constexpr int kNoLockFile = -1;
const StaleLockCase kStaleLocks[] = {
    { "read-only", 0444, kOwnUser, 0700, StaleLockCase::taken },
    { "no rights at all", 0000, kOwnUser, 0700, StaleLockCase::taken },
    { "another user's, readable", 0644, kOtherUser, 0700, StaleLockCase::taken },
    { "another user's, private", 0600, kOtherUser, 0700, StaleLockCase::taken },
    { "in a folder that cannot be written", 0644, kOwnUser, 0500, StaleLockCase::taken },
    { "unopenable in a folder that cannot be written", 0000, kOwnUser, 0500, StaleLockCase::fails },
    { "none, in a folder that cannot be written", kNoLockFile, kOwnUser, 0500, StaleLockCase::fails },
};

QString staleLockProfile(const QString& base, const StaleLockCase& c)
{
    return base + QLatin1Char('/') + QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'))
        + QStringLiteral("/preferences.json");
}

// The half of AStaleLockIsTakenOverWhateverItsMode that runs without the right to pass over
// file modes; the folders are those the parent made.
TEST(ProfileLock, DISABLED_TakesTheStaleLocksItIsGiven)
{
    const QString base = qEnvironmentVariable(kStaleLocksVariable);
    ASSERT_FALSE(base.isEmpty());
    for (const StaleLockCase& c : kStaleLocks) {
        SCOPED_TRACE(c.name);
        const QString preferences = staleLockProfile(base, c);
        if (c.expected == StaleLockCase::fails) {
            try {
                ProfileLock::tryTake(preferences);
                ADD_FAILURE() << "taken";
            } catch (const ProfileLockError& error) {
                EXPECT_EQ(error.lockFile(), ProfileLock::lockFilePath(preferences));
                EXPECT_TRUE(QString::fromUtf8(error.what()).contains(ProfileLock::lockFilePath(preferences)));
                // The cause is the folder that cannot be written, not a file that is not there.
                EXPECT_TRUE(
                    QString::fromUtf8(error.what()).endsWith(QString::fromLocal8Bit(std::strerror(EACCES))))
                    << error.what();
            }
            continue;
        }
        const std::unique_ptr<ProfileLock> lock = ProfileLock::tryTake(preferences);
        EXPECT_TRUE(lock);
        // Taken, it holds off every other start.
        EXPECT_EQ(ProfileLock::tryTake(preferences), nullptr);
    }
    // A lock file this process cannot open while another process holds it is left alone.
    const QString held = base + QStringLiteral("/held/preferences.json");
    EXPECT_EQ(ProfileLock::tryTake(held), nullptr);
    EXPECT_TRUE(QFileInfo::exists(ProfileLock::lockFilePath(held)));
}

TEST(ProfileLock, AStaleLockIsTakenOverWhateverItsMode)
{
    const QString base = freshFolder();
    for (const StaleLockCase& c : kStaleLocks) {
        const QString preferences = staleLockProfile(base, c);
        const QString folder = QFileInfo(preferences).absolutePath();
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.lock != kNoLockFile) {
            QFile lockFile(ProfileLock::lockFilePath(preferences));
            ASSERT_TRUE(lockFile.open(QIODevice::WriteOnly));
            lockFile.write("4194303\n"); // the process that wrote it is gone
            lockFile.close();
            ASSERT_EQ(::chmod(QFile::encodeName(lockFile.fileName()).constData(), mode_t(c.lock)), 0);
            if (c.owner != kOwnUser) {
                ASSERT_EQ(::chown(QFile::encodeName(lockFile.fileName()).constData(), c.owner, c.owner), 0)
                    << "needs the right to give a file away";
            }
        }
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode_t(c.folder)), 0);
    }
    // Held here, then made unopenable.
    const QString held = base + QStringLiteral("/held/preferences.json");
    const std::unique_ptr<ProfileLock> holder = ProfileLock::tryTake(held);
    ASSERT_TRUE(holder);
    ASSERT_EQ(::chmod(QFile::encodeName(ProfileLock::lockFilePath(held)).constData(), 0), 0);

    // The modes hold only for a process that cannot pass over them, which root can.
    const QString dropRights = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (::geteuid() == 0 && dropRights.isEmpty()) {
        GTEST_SKIP() << "running as root without setpriv to drop the right to pass over file modes";
    }
    QStringList command { QCoreApplication::applicationFilePath(),
        QStringLiteral("--gtest_also_run_disabled_tests"),
        QStringLiteral("--gtest_filter=ProfileLock.DISABLED_TakesTheStaleLocksItIsGiven") };
    if (::geteuid() == 0) {
        command = QStringList { QStringLiteral("--bounding-set=-dac_override,-dac_read_search") } + command;
        command.prepend(dropRights);
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kStaleLocksVariable), base);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(command.takeFirst(), command);
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    for (const StaleLockCase& c : kStaleLocks) {
        ::chmod(QFile::encodeName(QFileInfo(staleLockProfile(base, c)).absolutePath()).constData(), 0700);
    }
}

} // namespace
} // namespace wendaro
