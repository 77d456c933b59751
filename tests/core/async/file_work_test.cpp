#include "core/async/file_work.h"
#include "core/async/file_workers_start.h"
#include "support/await_task.h"
#include "support/descriptor_limit.h"

#include <atomic>
#include <gtest/gtest.h>
#include <QCoro/QCoroFuture>
#include <QDeadlineTimer>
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
    const int workers = fileWorkPool().maxThreadCount();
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

} // namespace
} // namespace wendaro
