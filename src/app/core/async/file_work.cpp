#include "core/async/file_work.h"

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

void waitForFileWork()
{
    fileWorkPool().waitForDone();
}

} // namespace wendaro
