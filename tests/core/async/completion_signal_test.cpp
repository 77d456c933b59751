/*
 * Checks when a CompletionSignal wakes its waiters, how a failure reaches them and how a signal
 * made from a task behaves. The tests start noteEnd coroutines without awaiting them: each runs
 * until it has to wait, and later adds its end to a log that the test owns. The log is read
 * straight after a completion, to show that nobody has resumed yet, or after spinUntil has let the
 * expected entries arrive.
 */
#include "core/async/completion_signal.h"
#include "support/await_task.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QStringList>
#include <stdexcept>

namespace wendaro {
namespace {

using testing::spinUntil;

// Waits for the signal and notes how it ended: "done" or the failure's text.
QCoro::Task<> noteEnd(CompletionSignal signal, QStringList* log, QString name)
{
    try {
        co_await signal;
        log->append(name + QStringLiteral(" done"));
    } catch (const std::runtime_error& error) {
        log->append(name + QStringLiteral(" ") + QString::fromUtf8(error.what()));
    }
}

// Fails only once the gate completes, so a test can look at the task's signal while the task is
// still running.
QCoro::Task<> failAfter(CompletionSignal gate)
{
    co_await gate;
    throw std::runtime_error("lost");
}

// Has nothing to wait for, so it is over by the time the call returns.
QCoro::Task<> endAtOnce(int* runs)
{
    ++*runs;
    co_return;
}

TEST(CompletionSignal, EveryWaiterResumesOnALaterTurnNotInsideTheCompleter)
{
    CompletionSignal signal;
    QStringList log;
    noteEnd(signal, &log, QStringLiteral("a"));
    noteEnd(signal, &log, QStringLiteral("b"));
    EXPECT_FALSE(signal.isCompleted());

    signal.complete();
    EXPECT_TRUE(signal.isCompleted());
    EXPECT_TRUE(log.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (QStringList { QStringLiteral("a done"), QStringLiteral("b done") }));

    // Later waiters do not wait, and a second completion changes nothing.
    signal.fail(std::make_exception_ptr(std::runtime_error("late")));
    // The signal has ended, so this call runs through before it returns and the log needs no
    // spinning; "done" shows that the late failure was not taken.
    noteEnd(signal, &log, QStringLiteral("c"));
    EXPECT_EQ(log.last(), QStringLiteral("c done"));
}

TEST(CompletionSignal, AFailureReachesEveryWaiterAndLaterOnes)
{
    CompletionSignal signal;
    const CompletionSignal copy = signal;
    EXPECT_TRUE(copy.isSameAs(signal));
    EXPECT_FALSE(CompletionSignal {}.isSameAs(signal));
    QStringList log;
    noteEnd(copy, &log, QStringLiteral("a"));
    noteEnd(signal, &log, QStringLiteral("b"));

    signal.fail(std::make_exception_ptr(std::runtime_error("lost")));
    // Comes after the failure and must not replace it: c, which joins last, still gets "lost".
    signal.complete();
    ASSERT_TRUE(spinUntil([&] { return log.size() == 2; }));
    noteEnd(signal, &log, QStringLiteral("c"));
    EXPECT_EQ(
        log, (QStringList { QStringLiteral("a lost"), QStringLiteral("b lost"), QStringLiteral("c lost") }));
}

TEST(CompletionSignal, ATaskSignalIsSharedByItsWaitersAndCarriesTheTasksFailure)
{
    int runs = 0;
    const CompletionSignal atOnce = CompletionSignal::forTask(endAtOnce(&runs));
    EXPECT_TRUE(atOnce.isCompleted());
    EXPECT_EQ(runs, 1);

    CompletionSignal gate;
    const CompletionSignal running = CompletionSignal::forTask(failAfter(gate));
    QStringList log;
    noteEnd(running, &log, QStringLiteral("a"));
    noteEnd(running, &log, QStringLiteral("b"));
    // Gives the loop a turn while the gate is shut, so that a signal ending too early would show.
    QCoreApplication::processEvents();
    EXPECT_FALSE(running.isCompleted());
    EXPECT_TRUE(log.isEmpty());

    gate.complete();
    ASSERT_TRUE(spinUntil([&] { return log.size() == 2; }));
    EXPECT_TRUE(running.isCompleted());
    EXPECT_EQ(log, (QStringList { QStringLiteral("a lost"), QStringLiteral("b lost") }));
}

} // namespace
} // namespace wendaro
