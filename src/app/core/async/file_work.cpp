#include "core/async/file_work.h"

#include "core/async/file_job_queue.h"
#include "core/async/file_workers_start.h"

#include <algorithm>
#include <memory>
#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>

namespace wendaro {

QThreadPool& fileWorkPool()
{
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;
        // The workers and the spare threads of the jobs that stalled: the job queue keeps all
        // but fileWorkerCount() of them for those.
        created->setMaxThreadCount(fileWorkerCount() + kMaxStalledFileJobs);
        created->setExpiryTimeout(-1);
        created->setObjectName(QStringLiteral("FileWork"));
        return created;
    }();
    return *pool;
}

void startFileWorkers()
{
    static const bool started = [] {
        QThreadPool& pool = fileWorkPool();
        const int threads = pool.maxThreadCount();
        // Each job holds its thread until all have one, so the pool must start them all.
        const auto arrived = std::make_shared<QSemaphore>();
        const auto go = std::make_shared<QSemaphore>();
        for (int i = 0; i < threads; ++i) {
            pool.start([arrived, go] {
                arrived->release();
                go->acquire();
            });
        }
        arrived->acquire(threads);
        go->release(threads);
        return true;
    }();
    (void)started;
}

void runOnEventLoop(std::function<void()> step)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
}

void waitForFileWork()
{
    fileWorkPool().waitForDone();
}

bool waitForFileWork(QDeadlineTimer deadline)
{
    return fileWorkPool().waitForDone(int(std::max<qint64>(0, deadline.remainingTime())));
}

void detail::startFileWork(std::function<void()> job, FileLane lane)
{
    queueFileJob(std::move(job), std::move(lane));
}

} // namespace wendaro
