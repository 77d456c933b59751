/*
 * Makes a local source, asks it once for its roots and packs the answer into a session that shares
 * ownership of the source.
 */
#include "hosting/local/local_browse_session.h"

#include "hosting/local/local_file_source.h"

namespace wendaro {

QCoro::Task<BrowseSession> openLocalBrowseSession(ProviderContainer& container)
{
    const std::shared_ptr<LocalFileSource> source = std::make_shared<LocalFileSource>(container);
    const FileRootsResult roots = co_await source->roots();
    co_return BrowseSession { source, roots.roots, roots.canWrite, roots.deletesUseTrash };
}

} // namespace wendaro
