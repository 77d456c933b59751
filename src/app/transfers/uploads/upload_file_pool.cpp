#include "transfers/uploads/upload_file_pool.h"

namespace wendaro {

QThreadPool& uploadFilePool()
{
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        // One per parallel upload worker is enough; reads are short.
        created->setMaxThreadCount(4);
        created->setExpiryTimeout(30'000);
        return created;
    }();
    return *pool;
}

} // namespace wendaro
