#include "core/async/file_job_queue.h"
#include "core/async/file_work.h"
#include "core/async/file_workers_start.h"
#include "support/await_task.h"
#include "support/descriptor_limit.h"

#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <QCoro/QCoroFuture>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>
#include <stdexcept>

namespace wendaro {
namespace {

using testing::runTask;

QCoro::Task<QThread*> threadOfWork()
{
    auto work = runFileWork([] { return QThread::currentThread(); });
    co_return co_await work;
}

QCoro::Task<int> failingWork()
{
    auto work = runFileWork([]() -> int { throw std::runtime_error("disk gone"); });
    co_return co_await work;
}

TEST(FileWork, RunsOffTheEventLoopThreadAndResumesOnIt)
{
    QThread* const worker = runTask(threadOfWork());
    EXPECT_NE(worker, QThread::currentThread());
    EXPECT_NE(worker, nullptr);
}

TEST(FileWork, TheAwaiterGetsTheWorksOwnException)
{
    try {
        runTask(failingWork());
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "disk gone");
    }
}

TEST(FileWork, MoveOnlyWorkIsAccepted)
{
    auto owned = std::make_unique<int>(7);
    QFuture<int> future = runFileWork([value = std::move(owned)] { return *value * 6; });
    EXPECT_EQ(future.result(), 42);
}

TEST(FileWork, EveryWorkerRunsWhileNoDescriptorIsFree)
{
    if (wendaro::testing::kSanitizersNeedFreeDescriptors)
        GTEST_SKIP() << "the sanitizers need free descriptors of their own";
    // As at start-up; a worker started only now would need a descriptor and end the process.
    startFileWorkers();
    testing::DescriptorLimit limit;
    ASSERT_TRUE(limit.set(rlim_t(testing::openDescriptors())));
    testing::DescriptorFiller filler;
    // Each job waits for all the others: they finish only when each has a thread of its own.
    const int workers = fileWorkerCount();
    const auto running = std::make_shared<std::atomic<int>>(0);
    QList<QFuture<bool>> jobs;
    for (int i = 0; i < workers; ++i) {
        jobs.append(runFileWork([running, workers] {
            ++*running;
            const QDeadlineTimer deadline(10'000);
            while (*running < workers && !deadline.hasExpired()) {
                QThread::msleep(1);
            }
            return *running == workers;
        }));
    }
    for (QFuture<bool>& job : jobs) {
        EXPECT_TRUE(job.result());
    }
}

// A job that runs past its stall time, as a read of a volume that stopped answering does,
// gives its place to the next job, which runs on a spare thread started with the others: with
// every worker's job stuck, and no descriptor free for a new thread, other work goes on. Past
// the spare threads the next job waits for a place, and gets the first one that comes back.
TEST(FileWork, AStalledJobsPlaceGoesToTheNextJobOnASpareThread)
{
    startFileWorkers();
    testing::DescriptorLimit limit;
    std::optional<testing::DescriptorFiller> filler;
    if (!wendaro::testing::kSanitizersNeedFreeDescriptors) {
        ASSERT_TRUE(limit.set(rlim_t(testing::openDescriptors())));
        filler.emplace();
    }
    const auto gate = std::make_shared<QSemaphore>();
    const auto started = std::make_shared<std::atomic<int>>(0);
    const int stuck = fileWorkerCount() + kMaxStalledFileJobs;
    QList<QFuture<void>> jobs;
    for (int i = 0; i < stuck; ++i) {
        jobs.append(runFileWork([gate, started] {
            ++*started;
            gate->acquire();
        }));
    }
    EXPECT_TRUE(testing::spinUntil([&] { return *started == stuck; }));
    EXPECT_EQ(stalledFileJobs(), kMaxStalledFileJobs);

    QFuture<int> next = runFileWork([] { return 7; });
    EXPECT_FALSE(testing::spinUntil([&] { return next.isFinished(); }, 2 * kFileJobStallTime));
    gate->release();
    EXPECT_TRUE(testing::spinUntil([&] { return next.isFinished(); }));
    EXPECT_EQ(next.result(), 7);

    gate->release(stuck - 1);
    for (QFuture<void>& job : jobs) {
        job.waitForFinished();
    }
    filler.reset();
    EXPECT_TRUE(testing::spinUntil([] { return stalledFileJobs() == 0; }));
}

// Jobs of one lane (the reads of one shared folder) that block take the workers' places only
// until the lane's cap of stalled jobs: the lane's further jobs wait, while jobs of the
// common line and of other lanes queued after them run. The lane's waiting jobs start once
// enough of its stalled jobs ended to bring it below its cap.
TEST(FileWork, ALaneAtItsCapOfStalledJobsWaitsWhileOtherWorkGoesOn)
{
    startFileWorkers();
    const FileLane stuckLane = makeFileLane();
    const auto gate = std::make_shared<QSemaphore>();
    const auto started = std::make_shared<std::atomic<int>>(0);
    const int pool = fileWorkerCount() + kMaxStalledFileJobs;
    QList<QFuture<void>> stuck;
    for (int i = 0; i < pool; ++i) {
        stuck.append(runFileWork(stuckLane, [gate, started] {
            ++*started;
            gate->acquire();
        }));
    }
    // The lane's first jobs block every worker; once they count as stalled, the lane is past
    // its cap and takes no place more.
    EXPECT_TRUE(testing::spinUntil([&] { return stalledJobsOf(stuckLane) >= kMaxStalledJobsPerLane; }));
    QFuture<int> common = runFileWork([] { return 7; });
    QFuture<int> otherLane = runFileWork(makeFileLane(), [] { return 8; });
    EXPECT_TRUE(testing::spinUntil([&] { return common.isFinished() && otherLane.isFinished(); }));
    EXPECT_EQ(common.result() + otherLane.result(), 15);
    const int blocked = *started;
    EXPECT_TRUE(testing::spinUntil([&] { return stalledJobsOf(stuckLane) == blocked; }));
    EXPECT_LE(blocked, fileWorkerCount() + kMaxStalledJobsPerLane);
    EXPECT_LT(stalledFileJobs(), kMaxStalledFileJobs) << "spare threads are left for other stalls";

    gate->release(blocked - kMaxStalledJobsPerLane);
    EXPECT_FALSE(testing::spinUntil([&] { return *started > blocked; }, 2 * kFileJobStallTime))
        << "still at its cap";
    gate->release();
    EXPECT_TRUE(testing::spinUntil([&] { return *started > blocked; })) << "a waiting job of the lane starts";
    gate->release(pool);
    for (QFuture<void>& job : stuck) {
        job.waitForFinished();
    }
    EXPECT_EQ(*started, pool);
    EXPECT_TRUE(testing::spinUntil([&] { return stalledFileJobs() == 0 && stalledJobsOf(stuckLane) == 0; }));
}

} // namespace
} // namespace wendaro
