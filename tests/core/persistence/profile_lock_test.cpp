#include "core/persistence/profile_lock.h"
#include "core/persistence/store_test_support.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace wendaro {
namespace {

using testing::freshFolder;

constexpr char kChildProfileVariable[] = "WENDARO_TEST_CHILD_PROFILE";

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

} // namespace
} // namespace wendaro
