/*
 * Checks how a failed action is told to a person: which text personFailureText picks for an
 * exception, and what launchAction does with a task that fails late, fails at once, loses its
 * audience or ends well. The launch tests pair a captured log with a snack bar, because the log
 * gets the failure's detail while the snack bar gets only the text fit for a person. Tasks that
 * wait on a timer move on only while the event loop runs, so those tests spin the loop before they
 * judge the outcome.
 */
#include "hosting/files/file_host_error.h"
#include "hosting/files/file_system_error.h"
#include "hosting/roots/shared_folder_editing.h"
#include "screens/common/action_launcher.h"
#include "support/captured_log.h"
#include "support/test_env.h"
#include "transfers/api/remote_api_exception.h"

#include <gtest/gtest.h>
#include <memory>
#include <QCoro/QCoroTimer>
#include <QTimer>
#include <stdexcept>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::CapturedLog;
using testing::spinUntil;

const Logger kLog(QStringLiteral("LauncherTest"));

// Fails with `error` once it has waited on the loop, as a real step does.
QCoro::Task<void> failingLater(std::exception_ptr error)
{
    // The timer is a local of the coroutine, so it lives in the coroutine's frame and is still
    // there when the wait ends.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1ms);
    co_await qCoro(timer).waitForTimeout();
    std::rethrow_exception(error);
}

TEST(PersonFailureText, ShowsTheApplicationsOwnTextsAndNeverAnInternalOne)
{
    struct Case {
        const char* name;
        std::exception_ptr failure;
        QString text;
    };
    // Two failures share the code entry-busy: the remote one also carries a message and shows
    // that, the local one has only the code and shows it.
    const Case cases[] = {
        { "a paired host's answer", std::make_exception_ptr(RemoteApiException("entry-busy", "Try later")),
            QStringLiteral("Try later") },
        { "a file error of this computer", std::make_exception_ptr(FileHostError("entry-busy")),
            QStringLiteral("entry-busy") },
        { "a translated text", std::make_exception_ptr(ShownTextError(QStringLiteral("Gone for good"))),
            QStringLiteral("Gone for good") },
        { "no access to a chosen folder",
            std::make_exception_ptr(FileSystemError(QString::fromLatin1(kRetainAccessFailed), "/x")),
            QStringLiteral("Could not retain access to the selected folder") },
        { "the system's own words", std::make_exception_ptr(FileSystemError("Permission denied", "/x")),
            QStringLiteral("Error") },
        { "an internal failure", std::make_exception_ptr(std::runtime_error("vector::_M_range_check")),
            QStringLiteral("Error") },
        { "not even a std::exception", std::make_exception_ptr(42), QStringLiteral("Error") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(personFailureText(c.failure), c.text);
    }
    // An action may name a closer text for failures without one of their own.
    EXPECT_EQ(personFailureText(std::make_exception_ptr(std::runtime_error("bind")), "Server Failure"),
        QStringLiteral("Server Failure"));
    EXPECT_EQ(personFailureText(std::make_exception_ptr(FileHostError("entry-busy")), "Server Failure"),
        QStringLiteral("entry-busy"));
}

TEST(LaunchAction, AFailureAfterAnAwaitReachesTheSnackBarAndTheLogWithItsDetail)
{
    CapturedLog log;
    SnackBarService snackBar;
    QObject owner;
    launchAction(&owner, failingLater(std::make_exception_ptr(std::runtime_error("disk on fire"))),
        { kLog, QStringLiteral("Burning the disk"), &snackBar });
    // The task is still in its timer wait, which cannot end before spinUntil runs the loop, so
    // nothing may be shown yet.
    EXPECT_FALSE(snackBar.visible()) << "the action is still running";
    ASSERT_TRUE(spinUntil([&] { return snackBar.visible(); }));
    EXPECT_TRUE(snackBar.isError());
    EXPECT_EQ(snackBar.message(), QStringLiteral("Error"));
    EXPECT_TRUE(log.has({ "LauncherTest", "Burning the disk failed", "disk on fire" }))
        << log.text().toStdString();
}

TEST(LaunchAction, AFailureBeforeTheFirstAwaitIsNotLostEither)
{
    CapturedLog log;
    SnackBarService snackBar;
    auto failingAtOnce = []() -> QCoro::Task<void> {
        throw RemoteApiException(QStringLiteral("read-not-allowed"), QStringLiteral("Reading is off"));
        // Not reached, but it makes the lambda a coroutine: the exception is then kept in the task
        // instead of leaving the call failingAtOnce().
        co_return;
    };
    launchAction(nullptr, failingAtOnce(), { kLog, QStringLiteral("Reading"), &snackBar });
    // No spinning here: the task has already failed when launchAction gets it, and the snack bar
    // must be up on return.
    EXPECT_TRUE(snackBar.visible());
    EXPECT_EQ(snackBar.message(), QStringLiteral("Reading is off"));
    EXPECT_TRUE(log.has({ "Reading failed", "read-not-allowed: Reading is off" }))
        << log.text().toStdString();
}

TEST(LaunchAction, AnOwnerThatIsGoneOrNoLongerShownOnlyLogs)
{
    CapturedLog log;
    SnackBarService snackBar;
    auto owner = std::make_unique<QObject>();
    launchAction(owner.get(), failingLater(std::make_exception_ptr(std::runtime_error("late one"))),
        { kLog, QStringLiteral("Closing"), &snackBar });
    // The owner goes while its action is still waiting, so the failure comes when there is nobody
    // left to show it to.
    owner.reset();
    bool shown = false;
    launchAction(nullptr, failingLater(std::make_exception_ptr(std::runtime_error("hidden one"))),
        { kLog, QStringLiteral("Hiding"), &snackBar, {}, [&shown] { return shown; } });
    // Both failures must be in the log first; only then does an unseen snack bar prove anything.
    ASSERT_TRUE(spinUntil([&] { return log.has({ "Closing failed" }) && log.has({ "Hiding failed" }); }));
    EXPECT_TRUE(log.has({ "late one" }));
    EXPECT_TRUE(log.has({ "hidden one" }));
    EXPECT_FALSE(snackBar.visible());
}

TEST(LaunchAction, AnActionThatEndsWellShowsAndLogsNothingAndItsAnswerIsDropped)
{
    CapturedLog log;
    SnackBarService snackBar;
    auto done = std::make_shared<bool>(false);
    // The flag comes in as a parameter, which the coroutine's frame copies, and not as a capture,
    // which would stay in the lambda object.
    auto answering = [](std::shared_ptr<bool> flag) -> QCoro::Task<bool> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(1ms);
        co_await qCoro(timer).waitForTimeout();
        *flag = true;
        co_return true;
    };
    launchAction(nullptr, answering(done), { kLog, QStringLiteral("Answering"), &snackBar });
    ASSERT_TRUE(spinUntil([&] { return *done; }));
    // The flag is set just before the task ends, so one more pass of the loop gives an unwanted
    // text the chance to appear.
    QCoreApplication::processEvents();
    EXPECT_FALSE(snackBar.visible());
    EXPECT_FALSE(log.has({ "Answering" }));
}

} // namespace
} // namespace wendaro
