/*
 * Switches the autostart entry on and off and looks at the file this leaves, then checks how a
 * program path is quoted in the entry text and how failures are reported. All tests work on the
 * one file at autostartEntryPath(), so the fixture removes it before and after each of them.
 */
#include "core/persistence/store_test_support.h"
#include "core/startup/auto_start.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace wendaro {
namespace {

// An entry that cannot be opened reads as empty text, so a contains() check on it fails normally.
QString readEntry()
{
    QFile file(autostartEntryPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// QFile::remove deletes files but not folders, so a test that puts a folder in the entry's place
// has to clear it away itself.
class AutoStartTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(autostartEntryPath()); }
    void TearDown() override { QFile::remove(autostartEntryPath()); }
};

TEST_F(AutoStartTest, WritesTheEntryWhenSwitchedOnAndRemovesItWhenSwitchedOff)
{
    // The entry must lie under the test root, away from the autostart folder of whoever runs the
    // tests.
    EXPECT_TRUE(autostartEntryPath().startsWith(testing::testRoot()));
    ASSERT_TRUE(applyAutoStart(true, QStringLiteral("/opt/wendaro/Wendaro")));
    EXPECT_TRUE(isAutostartEntryPresent());
    // The line breaks at both ends pin the complete line, so extra arguments or missing quotes
    // would be noticed.
    EXPECT_TRUE(readEntry().contains(QStringLiteral("\nExec=\"/opt/wendaro/Wendaro\" /startup\n")));

    ASSERT_TRUE(applyAutoStart(false, QStringLiteral("/opt/wendaro/Wendaro")));
    EXPECT_FALSE(isAutostartEntryPresent());
    // Nothing to remove is no failure either.
    EXPECT_TRUE(applyAutoStart(false, QStringLiteral("/opt/wendaro/Wendaro")));
}

TEST_F(AutoStartTest, AnEntryPointingElsewhereIsLeftAsItIs)
{
    // The second call still answers true: an entry that is already there counts as success, and
    // its old path stays.
    ASSERT_TRUE(applyAutoStart(true, QStringLiteral("/old/place/Wendaro")));
    ASSERT_TRUE(applyAutoStart(true, QStringLiteral("/new/place/Wendaro")));
    EXPECT_TRUE(readEntry().contains(QStringLiteral("/old/place/Wendaro")));
}

TEST_F(AutoStartTest, AProgramPathCannotChangeTheCommand)
{
    struct Case {
        QString path;
        QString exec;
    };
    // Two layers of escaping add up. Quoting puts a backslash before a quote, dollar sign,
    // backtick or backslash, and the entry format then doubles each backslash. One backslash in
    // the path thus becomes two and then four. A percent sign is doubled because it starts a field
    // code.
    const Case cases[] = {
        { QStringLiteral("/opt/my \"app\"/W"), QStringLiteral(R"(Exec="/opt/my \\"app\\"/W" /startup)") },
        { QStringLiteral("/opt/$HOME/`id`/W"), QStringLiteral(R"(Exec="/opt/\\$HOME/\\`id\\`/W" /startup)") },
        { QStringLiteral("/opt/100%/W"), QStringLiteral(R"(Exec="/opt/100%%/W" /startup)") },
        { QStringLiteral("/opt/back\\slash/W"), QStringLiteral(R"(Exec="/opt/back\\\\slash/W" /startup)") },
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(autostartEntryText(c.path).contains(QLatin1Char('\n') + c.exec + QLatin1Char('\n')))
            << autostartEntryText(c.path).toStdString();
    }
    // No escape is tried for a line break, which could begin a second Exec line; the path is
    // refused.
    EXPECT_THROW(autostartEntryText(QStringLiteral("/opt/x\nExec=/bin/evil")), AutostartEntryError);
}

TEST_F(AutoStartTest, AFailureIsLoggedAndAnswersFalse)
{
    // A folder in the entry's place can be neither replaced nor removed as a file.
    ASSERT_TRUE(QDir().mkpath(autostartEntryPath() + QStringLiteral("/inside")));
    testing::CapturedLog log;
    EXPECT_FALSE(applyAutoStart(false, QStringLiteral("/opt/wendaro/Wendaro")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[AutoStartHelper] Failed to save auto start entry")));
    ASSERT_TRUE(QDir(autostartEntryPath()).removeRecursively());

    // A plain file now takes the place of the parent folder, so the entry cannot be created below
    // it. It has to be removed at the end, or later tests could not create the folder either.
    QFile blocker(QFileInfo(autostartEntryPath()).absolutePath());
    ASSERT_TRUE(QDir(blocker.fileName()).removeRecursively());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(applyAutoStart(true, QStringLiteral("/opt/wendaro/Wendaro")));
    ASSERT_TRUE(blocker.remove());
}

} // namespace
} // namespace wendaro
