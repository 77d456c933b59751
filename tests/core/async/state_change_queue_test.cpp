/*
 * Checks the order, the failures and the end of a StateChangeQueue against a store whose writes
 * end only when the test says so. A change enters through apply, computes its next value from the
 * latest state and, unless it brings its own write, arrives in HeldStore as a Write. The test ends
 * that write with finish or refuse, then waits with settled for the task's outcome text. In
 * between it reads the notifier, which keeps the old value while a write is held open.
 */
#include "core/async/completion_signal.h"
#include "core/async/state_change_queue.h"
#include "core/persistence/store_test_support.h"
#include "support/await_task.h"

#include <gtest/gtest.h>
#include <memory>
#include <QStringList>
#include <stdexcept>

namespace wendaro {
namespace {

using testing::failureOf;
using testing::spinUntil;

using Letters = QStringList;

// A store whose every write stays under way until the test lets it end, or fails.
struct HeldStore {
    struct Write {
        Letters previous;
        Letters next;
        CompletionSignal end;
    };
    // In the order they were started. Ended writes stay in the list, so its size counts the writes
    // started since it was last cleared.
    QList<std::shared_ptr<Write>> writes;
    // What the store holds: the value of the last write started, as a store that updates its
    // memory at once does.
    Letters held;

    StateChangeQueue<Letters>::Store store()
    {
        // Not a coroutine itself: the write is recorded and `held` updated during the call, and
        // only waitFor suspends. The values are copied into the Write, so the references need not
        // outlast the call.
        return [this](const Letters& previous, const Letters& next) -> QCoro::Task<void> {
            auto write = std::make_shared<Write>(Write { previous, next, {} });
            writes.append(write);
            held = next;
            return waitFor(write->end);
        };
    }
    static QCoro::Task<void> waitFor(CompletionSignal end) { co_await end; }

    void finish(qsizetype index) { writes[index]->end.complete(); }
    void refuse(qsizetype index)
    {
        writes[index]->end.fail(std::make_exception_ptr(std::runtime_error("disk full")));
    }
};

// Makes a change that adds one letter to whatever value it is given, so the result shows which
// state it was computed from.
auto appending(const QString& letter)
{
    return [letter](Letters latest) -> std::optional<Letters> {
        latest.append(letter);
        return latest;
    };
}

class StateChangeQueueTest : public ::testing::Test {
protected:
    Notifier<Letters> notifier { Letters { "a" } };
    HeldStore store;
    // Declared last and so destroyed first, before the notifier and the store that it was made
    // with.
    std::unique_ptr<StateChangeQueue<Letters>> queue
        = std::make_unique<StateChangeQueue<Letters>>(notifier, store.store());

    // Runs the task on the loop, keeping how it ended: "" while it runs, "done" or the failure.
    std::shared_ptr<QString> start(QCoro::Task<void> task)
    {
        auto outcome = std::make_shared<QString>();
        // The task and the outcome are parameters, not captures: the lambda object is gone after
        // this statement, while parameters live on in the coroutine's own frame.
        [](QCoro::Task<void> inner, std::shared_ptr<QString> result) -> QCoro::Task<void> {
            try {
                co_await inner;
                *result = QStringLiteral("done");
            } catch (const std::exception& error) {
                *result = QString::fromUtf8(error.what());
            }
        }(std::move(task), outcome);
        return outcome;
    }
    // Relies on "" meaning "still running"; a failure with an empty text would look like a task
    // that never ends.
    bool settled(const std::shared_ptr<QString>& outcome)
    {
        return spinUntil([&] { return !outcome->isEmpty(); });
    }
};

TEST_F(StateChangeQueueTest, AChangeWaitsForTheOneBeingStoredAndComputesFromWhatItLeft)
{
    const auto first = start(queue->apply(appending("b")));
    const auto second = start(queue->apply(appending("c")));
    // The second is not computed while the first is being written.
    ASSERT_EQ(store.writes.size(), 1);
    EXPECT_EQ(notifier.state(), (Letters { "a" }));
    store.finish(0);
    ASSERT_TRUE(settled(first));
    EXPECT_EQ(notifier.state(), (Letters { "a", "b" }));
    ASSERT_TRUE(spinUntil([&] { return store.writes.size() == 2; }));
    // The second change was asked for while the state was still "a", yet it starts from "a", "b",
    // which the first one left.
    EXPECT_EQ(store.writes[1]->previous, (Letters { "a", "b" }));
    EXPECT_EQ(store.writes[1]->next, (Letters { "a", "b", "c" }));
    EXPECT_TRUE(second->isEmpty());
    store.finish(1);
    ASSERT_TRUE(settled(second));
    EXPECT_EQ(*second, QStringLiteral("done"));
    EXPECT_EQ(notifier.state(), (Letters { "a", "b", "c" }));
    EXPECT_EQ(store.held, notifier.state());
}

TEST_F(StateChangeQueueTest, AChangeOfNothingStoresNothing)
{
    // Returning nullopt is how a change says that there is nothing to store; the caller sees a
    // success.
    auto nothing = [](const Letters&) -> std::optional<Letters> { return std::nullopt; };
    EXPECT_FALSE(failureOf(queue->apply(nothing)));
    EXPECT_TRUE(store.writes.isEmpty());
    EXPECT_EQ(notifier.state(), (Letters { "a" }));
}

TEST_F(StateChangeQueueTest, AFailureReachesItsCallerKeepsTheStateAndLetsTheNextChangeRun)
{
    const struct {
        const char* name;
        bool throwsInTheChange;
    } cases[] = { { "the change throws", true }, { "the store refuses", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases run on the same fixture, so the writes, the state and the held value are set
        // back before each.
        store.writes.clear();
        notifier.setState({ "a" });
        store.held = { "a" };
        auto failing = [&c](Letters latest) -> std::optional<Letters> {
            if (c.throwsInTheChange) {
                throw std::runtime_error("bad change");
            }
            latest.append("x");
            return latest;
        };
        const auto failed = start(queue->apply(failing));
        const auto next = start(queue->apply(appending("b")));
        // A change that throws yields no next value, so there is no write to refuse and nothing to
        // put back.
        if (!c.throwsInTheChange) {
            ASSERT_EQ(store.writes.size(), 1);
            store.refuse(0);
            // The kept state is stored again, from the refused one.
            ASSERT_TRUE(spinUntil([&] { return store.writes.size() == 2; }));
            EXPECT_EQ(store.writes[1]->previous, (Letters { "a", "x" }));
            EXPECT_EQ(store.writes[1]->next, (Letters { "a" }));
            EXPECT_EQ(store.held, (Letters { "a" }));
            store.finish(1);
        }
        ASSERT_TRUE(settled(failed));
        EXPECT_EQ(*failed, c.throwsInTheChange ? QStringLiteral("bad change") : QStringLiteral("disk full"));
        EXPECT_EQ(notifier.state(), (Letters { "a" }));
        // Finds the queued change's write by its last letter, since its index differs: 0 after a
        // throw, but 2 after a refusal, behind the refused write and the one that puts "a" back.
        ASSERT_TRUE(
            spinUntil([&] { return !store.writes.isEmpty() && store.writes.last()->next.endsWith("b"); }));
        EXPECT_EQ(store.writes.last()->previous, (Letters { "a" }));
        store.writes.last()->end.complete();
        ASSERT_TRUE(settled(next));
        EXPECT_EQ(*next, QStringLiteral("done"));
        EXPECT_EQ(notifier.state(), (Letters { "a", "b" }));
        EXPECT_EQ(store.held, notifier.state());
    }
}

TEST_F(StateChangeQueueTest, AChangeOwnWriteStoresItAndTheQueuesStorePutsBackARefusal)
{
    Letters ownWrites;
    auto refusingWrite = [&](const Letters&, const Letters& next) -> QCoro::Task<void> {
        ownWrites = next;
        throw std::runtime_error("refused");
        // Not reached, but it makes the lambda a coroutine, so that the exception ends up in the
        // returned task instead of leaving the call.
        co_return;
    };
    const auto change = start(queue->apply(appending("b"), refusingWrite));
    EXPECT_EQ(ownWrites, (Letters { "a", "b" }));
    // The change's own write bypassed the store, so the first write seen here is the one that puts
    // "a" back.
    ASSERT_TRUE(spinUntil([&] { return store.writes.size() == 1; }));
    EXPECT_EQ(store.writes[0]->next, (Letters { "a" }));
    store.finish(0);
    ASSERT_TRUE(settled(change));
    EXPECT_EQ(*change, QStringLiteral("refused"));
    EXPECT_EQ(notifier.state(), (Letters { "a" }));
}

// A store that keeps changes in memory only (the data was reset for the next start): every
// change still reaches the state, the caller hears of no failure, and nothing is put back.
TEST_F(StateChangeQueueTest, AChangeTheStoreKeepsInMemoryOnlyIsMadeAllTheSame)
{
    struct KeptOnly : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // An exception_ptr does not show its type, so the failure is thrown again and told apart by
    // the handlers.
    const auto keptOnly = [](const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const KeptOnly&) {
            return true;
        } catch (...) {
            return false;
        }
    };
    StateChangeQueue<Letters> resettable(notifier, store.store(), keptOnly);
    const auto first = start(resettable.apply(appending("b")));
    const auto second = start(resettable.apply(appending("c")));
    store.writes[0]->end.fail(std::make_exception_ptr(KeptOnly("kept until restart")));
    ASSERT_TRUE(settled(first));
    EXPECT_EQ(*first, QStringLiteral("done"));
    EXPECT_EQ(notifier.state(), (Letters { "a", "b" }));
    // The next change computes from it, and no write puts the old state back.
    ASSERT_TRUE(spinUntil([&] { return store.writes.size() == 2; }));
    EXPECT_EQ(store.writes[1]->previous, (Letters { "a", "b" }));
    store.writes[1]->end.fail(std::make_exception_ptr(KeptOnly("kept until restart")));
    ASSERT_TRUE(settled(second));
    EXPECT_EQ(*second, QStringLiteral("done"));
    EXPECT_EQ(notifier.state(), (Letters { "a", "b", "c" }));
    // Two changes, two writes: putting the old state back after either failure would have added a
    // third.
    EXPECT_EQ(store.writes.size(), 2);

    // Any other failure is still one.
    const auto refused = start(resettable.apply(appending("d")));
    ASSERT_TRUE(spinUntil([&] { return store.writes.size() == 3; }));
    // Index 2 is the write of "d"; its refusal brings a fourth write, the one that puts the state
    // back.
    store.refuse(2);
    ASSERT_TRUE(spinUntil([&] { return store.writes.size() == 4; }));
    store.finish(3);
    ASSERT_TRUE(settled(refused));
    EXPECT_EQ(*refused, QStringLiteral("disk full"));
    EXPECT_EQ(notifier.state(), (Letters { "a", "b", "c" }));
}

TEST_F(StateChangeQueueTest, ChangesStillQueuedWhenTheQueueGoesDoNothing)
{
    const auto first = start(queue->apply(appending("b")));
    const auto second = start(queue->apply(appending("c")));
    // The first write is held open and the second change is still waiting; both tasks must end all
    // the same, or their callers would wait for ever.
    queue.reset();
    store.finish(0);
    ASSERT_TRUE(settled(first));
    ASSERT_TRUE(settled(second));
    EXPECT_EQ(*second, QStringLiteral("done"));
    EXPECT_EQ(store.writes.size(), 1);
    // The first write succeeded and the store holds "a", "b", but with the queue gone the result
    // no longer reaches the notifier.
    EXPECT_EQ(notifier.state(), (Letters { "a" }));
}

} // namespace
} // namespace wendaro
