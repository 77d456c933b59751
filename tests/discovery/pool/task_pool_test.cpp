/*
 * Checks a pool that runs coroutine tasks with a bounded number in progress and streams their
 * results in the order they finish. GatedTasks supplies tasks that each wait at a gate of their
 * own, and a Listener gathers the stream. No event loop turns here: the tests count on open()
 * resuming the task, the worker behind it and the listener before it returns, so the expectations
 * right after it already see the outcome.
 */
#include "discovery/pool/task_pool.h"
#include "discovery/support/manual_gate.h"

#include <array>
#include <gtest/gtest.h>
#include <QSet>
#include <stdexcept>

namespace wendaro {
namespace {

using testing::ManualGate;

// Tasks whose finishing moment the test decides; records the order in which they start.
struct GatedTasks {
    explicit GatedTasks(int count)
        : gates(count)
    {
    }

    // The tasks work on the members through `this`, so the GatedTasks object has to stay in place
    // until the last of them is done.
    std::vector<TaskFactory<int>> factories()
    {
        std::vector<TaskFactory<int>> list;
        for (int index = 0; index < int(gates.size()); ++index) {
            // Captures live in the factory object, not in the coroutine frame. The body still
            // reads them after the wait, so a factory must be kept alive until its task has
            // finished.
            list.push_back([this, index]() -> QCoro::Task<int> {
                started.push_back(index);
                ++running;
                maxRunning = std::max(maxRunning, running);
                co_await gates[index].wait();
                // Comes before the throw, so a failing task is counted as finished too.
                --running;
                if (failing.contains(index)) {
                    throw std::runtime_error("probe failed");
                }
                co_return index;
            });
        }
        return list;
    }

    std::vector<ManualGate> gates;
    std::vector<int> started;
    QSet<int> failing;
    int running = 0;
    int maxRunning = 0;
};

// The pool's single listener: collects every result until the stream ends.
struct Listener {
    std::vector<int> results;
    bool ended = false;
};

// The pool is held by value, which keeps it alive while this coroutine is suspended; the listener
// is a reference and must outlive the stream.
QCoro::Task<> listen(std::shared_ptr<TaskPool<int>> pool, Listener& listener)
{
    while (auto result = co_await pool->results().next()) {
        listener.results.push_back(*result);
    }
    listener.ended = true;
}

TEST(TaskPool, StartsInListOrderWithinLimitAndStreamsInFinishOrder)
{
    GatedTasks tasks(4);
    auto pool = runTaskPool<int>(2, tasks.factories());
    Listener listener;
    // The returned task is dropped on purpose: a QCoro task starts at the call and runs on without
    // its handle.
    listen(pool, listener);

    EXPECT_EQ(tasks.started, (std::vector<int> { 0, 1 }));
    EXPECT_EQ(pool->running(), 2);

    tasks.gates[1].open();
    EXPECT_EQ(listener.results, (std::vector<int> { 1 }));
    EXPECT_EQ(tasks.started, (std::vector<int> { 0, 1, 2 }));

    // Tasks 0 and 2 are running. Opening 2 frees a worker for task 3; opening 0 finds the list
    // used up, so only task 3 is left and keeps the stream open.
    tasks.gates[2].open();
    tasks.gates[0].open();
    EXPECT_EQ(tasks.started, (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_FALSE(listener.ended);

    tasks.gates[3].open();
    EXPECT_EQ(listener.results, (std::vector<int> { 1, 2, 0, 3 }));
    EXPECT_TRUE(listener.ended);
    EXPECT_EQ(tasks.maxRunning, 2);
    EXPECT_EQ(pool->running(), 0);
}

TEST(TaskPool, StartsOneWorkerPerTaskWhenTheLimitIsLarger)
{
    GatedTasks tasks(3);
    auto pool = runTaskPool<int>(85, tasks.factories());
    EXPECT_EQ(pool->running(), 3);
    EXPECT_EQ(tasks.started, (std::vector<int> { 0, 1, 2 }));
    for (auto& gate : tasks.gates) {
        gate.open();
    }
    // The pool closes with its last task even though nobody reads the results.
    EXPECT_TRUE(pool->isClosed());
}

TEST(TaskPool, LimitOfOneRunsTasksStrictlyOneAfterAnother)
{
    GatedTasks tasks(3);
    auto pool = runTaskPool<int>(1, tasks.factories());
    Listener listener;
    listen(pool, listener);
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(int(tasks.started.size()), index + 1);
        tasks.gates[index].open();
    }
    EXPECT_EQ(tasks.maxRunning, 1);
    EXPECT_EQ(listener.results, (std::vector<int> { 0, 1, 2 }));
    EXPECT_TRUE(listener.ended);
}

TEST(TaskPool, FailingTasksYieldNothingAndTheStreamStillEnds)
{
    GatedTasks tasks(3);
    tasks.failing = { 1 };
    auto factories = tasks.factories();
    // A factory that throws before it even returns its task counts as a failed task too.
    factories.insert(
        factories.begin() + 1, []() -> QCoro::Task<int> { throw std::runtime_error("no socket"); });
    // The list is now task 0, the throwing factory, task 1, which fails after its gate, and task
    // 2, so two of four entries leave a result.
    auto pool = runTaskPool<int>(2, std::move(factories));
    Listener listener;
    listen(pool, listener);
    for (auto& gate : tasks.gates) {
        gate.open();
    }
    EXPECT_EQ(listener.results, (std::vector<int> { 0, 2 }));
    EXPECT_TRUE(listener.ended);
}

TEST(TaskPool, ResultsWaitInTheStreamUntilTheListenerReadsThem)
{
    std::vector<TaskFactory<int>> factories;
    for (int value : { 7, 8, 9 }) {
        factories.push_back([value]() -> QCoro::Task<int> { co_return value; });
    }
    auto pool = runTaskPool<int>(2, std::move(factories));
    // These tasks never suspend, so the whole batch is over before runTaskPool returns.
    EXPECT_TRUE(pool->isClosed());
    EXPECT_EQ(pool->results().pendingCount(), 3u);

    Listener listener;
    listen(pool, listener);
    EXPECT_EQ(listener.results, (std::vector<int> { 7, 8, 9 }));
    EXPECT_TRUE(listener.ended);
}

TEST(TaskPool, CancelStartsNothingMoreAndEndsWhenTheFirstRunningTaskFinishes)
{
    GatedTasks tasks(4);
    auto pool = runTaskPool<int>(2, tasks.factories());
    Listener listener;
    listen(pool, listener);

    pool->cancel();
    EXPECT_FALSE(listener.ended);

    // The stream ends although task 0 is still waiting, and the result of task 1 is dropped.
    // Opening gate 0 afterwards lets that task run out, which brings running() to 0.
    tasks.gates[1].open();
    EXPECT_TRUE(listener.ended);
    tasks.gates[0].open();
    tasks.gates[2].open();
    tasks.gates[3].open();

    EXPECT_EQ(tasks.started, (std::vector<int> { 0, 1 }));
    EXPECT_TRUE(listener.results.empty());
    EXPECT_EQ(pool->running(), 0);
}

TEST(TaskPool, PoolWithoutTasksEndsOnlyWhenCancelled)
{
    auto pool = runTaskPool<int>(4, {});
    Listener listener;
    listen(pool, listener);
    EXPECT_FALSE(listener.ended);

    pool->cancel();
    EXPECT_TRUE(listener.ended);
    // A repeated cancel must change nothing.
    pool->cancel();
    EXPECT_TRUE(pool->isClosed());
    EXPECT_TRUE(listener.results.empty());
}

// With a limit of 0 taken literally no worker would start and the stream would never end.
TEST(TaskPool, LimitBelowOneStillRunsEveryTask)
{
    GatedTasks tasks(2);
    auto pool = runTaskPool<int>(0, tasks.factories());
    Listener listener;
    listen(pool, listener);
    tasks.gates[0].open();
    tasks.gates[1].open();
    EXPECT_EQ(listener.results, (std::vector<int> { 0, 1 }));
    EXPECT_TRUE(listener.ended);
}

TEST(TaskPool, WorkersFinishTheBatchAfterTheOwnerDropsThePool)
{
    GatedTasks tasks(3);
    std::weak_ptr<TaskPool<int>> watched;
    {
        auto pool = runTaskPool<int>(1, tasks.factories());
        // Only a weak reference is kept, so what holds the pool after the block is its own
        // unfinished work.
        watched = pool;
    }
    EXPECT_FALSE(watched.expired());
    for (auto& gate : tasks.gates) {
        gate.open();
    }
    EXPECT_EQ(tasks.started, (std::vector<int> { 0, 1, 2 }));
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace wendaro
