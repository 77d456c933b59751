/*
 * Checks that runPathLocked runs operations on the same root and path one after another and lets
 * others overlap. Each lockedStep logs its start, waits at its gate, then logs its end and any
 * failure, so the test decides when a step may finish. The tests start steps without awaiting
 * them, open the gates, spin the event loop until the log is long enough and compare it. They
 * share one PathLockTable instance, which has to be empty again after each test.
 */
#include "core/async/completion_signal.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/path_lock.h"
#include "support/await_task.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace wendaro {
namespace {

using testing::runTask;
using testing::spinUntil;

// An operation that records when it starts and finishes and waits for its gate in between.
struct Step {
    explicit Step(QString stepName, bool stepFails = false)
        : name(std::move(stepName))
        , fails(stepFails)
    {
    }
    QString name;
    // May be completed before the step gets there; the await then goes straight on.
    CompletionSignal gate;
    bool fails;
};

// The coroutine outlives the call that starts it, so the strings are taken by value. `step` and
// `log` are bare pointers: a test must wait for the last log entry before its locals go away.
QCoro::Task<void> lockedStep(QString rootId, QString path, Step* step, QStringList* log)
{
    try {
        co_await runPathLocked(rootId, path, [step, log]() -> QCoro::Task<void> {
            log->append(step->name + QStringLiteral(" start"));
            co_await step->gate;
            log->append(step->name + QStringLiteral(" end"));
            // Thrown after the end is logged, so a failing step leaves three entries: start, end
            // and failed.
            if (step->fails) {
                throw std::runtime_error("step failed");
            }
        });
    } catch (const std::runtime_error&) {
        log->append(step->name + QStringLiteral(" failed"));
    }
}

TEST(PathLock, RunsChangesInOneFolderOneAfterAnother)
{
    QStringList log;
    Step first { QStringLiteral("first") };
    Step second { QStringLiteral("second") };
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // task object.
    lockedStep(QStringLiteral("r1"), QStringLiteral("a"), &first, &log);
    lockedStep(QStringLiteral("r1"), QStringLiteral("a"), &second, &log);
    spinUntil([&] { return !log.isEmpty(); });
    // Gives the second step a chance to start wrongly before the log is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList { QStringLiteral("first start") });

    second.gate.complete(); // the second may not run before the first ends, even when ready
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList { QStringLiteral("first start") });

    first.gate.complete();
    ASSERT_TRUE(spinUntil([&] { return log.size() == 4; }));
    EXPECT_EQ(log,
        (QStringList { QStringLiteral("first start"), QStringLiteral("first end"),
            QStringLiteral("second start"), QStringLiteral("second end") }));
    EXPECT_TRUE(PathLockTable::instance().isEmpty());
}

TEST(PathLock, OtherFoldersAndRootsRunAtTheSameTime)
{
    QStringList log;
    Step inA { QStringLiteral("a") };
    Step inB { QStringLiteral("b") };
    Step otherRoot { QStringLiteral("r2") };
    lockedStep(QStringLiteral("r1"), QStringLiteral("a"), &inA, &log);
    lockedStep(QStringLiteral("r1"), QStringLiteral("b"), &inB, &log);
    lockedStep(QStringLiteral("r2"), QStringLiteral("a"), &otherRoot, &log);
    // No gate is open yet, so three entries mean that all three steps are inside at once. Folder
    // "a" of "r2" does not wait for "a" of "r1".
    ASSERT_TRUE(spinUntil([&] { return log.size() == 3; }));
    inA.gate.complete();
    inB.gate.complete();
    otherRoot.gate.complete();
    ASSERT_TRUE(spinUntil([&] { return log.size() == 6; }));
    EXPECT_TRUE(PathLockTable::instance().isEmpty());
}

TEST(PathLock, AFailedOperationDoesNotBlockTheNextOne)
{
    QStringList log;
    Step failing { QStringLiteral("failing"), true };
    Step next { QStringLiteral("next") };
    lockedStep(QStringLiteral("r1"), QString(), &failing, &log);
    lockedStep(QStringLiteral("r1"), QString(), &next, &log);
    // Opened first, so that only the lock can hold the second step back.
    next.gate.complete();
    failing.gate.complete();
    // Three entries from the failing step and two from the next one.
    ASSERT_TRUE(spinUntil([&] { return log.size() == 5; }));
    EXPECT_EQ(log,
        (QStringList { QStringLiteral("failing start"), QStringLiteral("failing end"),
            QStringLiteral("failing failed"), QStringLiteral("next start"), QStringLiteral("next end") }));
}

TEST(PathLock, MalformedPathFailsBeforeQueueing)
{
    auto action = []() -> QCoro::Task<int> { co_return 1; };
    // The path is refused, not reduced to "b", and leaves no entry in the table.
    EXPECT_THROW(
        runTask(runPathLocked(QStringLiteral("r1"), QStringLiteral("a/../b"), action)), FileHostError);
    EXPECT_TRUE(PathLockTable::instance().isEmpty());
    EXPECT_EQ(runTask(runPathLocked(QStringLiteral("r1"), QStringLiteral("a/b"), action)), 1);
}

} // namespace
} // namespace wendaro
