#include "core/async/file_work.h"
#include "support/await_task.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroFuture>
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

} // namespace
} // namespace wendaro
