#include "core/async/file_work.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace wendaro {

namespace {

// Enough to overlap a listing, an upload's writes and a download's reads; more would only
// queue at the disk.
constexpr int kFileWorkThreads = 4;

} // namespace

QThreadPool& fileWorkPool()
{
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(kFileWorkThreads);
        created->setExpiryTimeout(-1);
        created->setObjectName(QStringLiteral("FileWork"));
        return created;
    }();
    return *pool;
}

void runOnEventLoop(std::function<void()> step)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
}

void waitForFileWork()
{
    fileWorkPool().waitForDone();
}

void detail::startFileWork(std::function<void()> job)
{
    fileWorkPool().start(std::move(job));
}

} // namespace wendaro
