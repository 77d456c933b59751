#include "core/async/file_work.h"

#include <QCoreApplication>

namespace wendaro {

namespace {

constexpr int kFileWorkThreads = 4;

} // namespace

QThreadPool& fileWorkPool()
{
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(kFileWorkThreads);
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

} // namespace wendaro
