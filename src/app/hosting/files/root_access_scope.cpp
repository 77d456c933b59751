/*
 * Supplies the steps that the header's templates run around an action on a shared root: look it
 * up, open access, release it and translate file-system failures. A stalled root is refused before
 * access is opened.
 */
#include "hosting/files/root_access_scope.h"

#include "hosting/files/file_host_error.h"
#include "hosting/files/file_system_error.h"
#include "hosting/files/stalled_roots.h"

namespace wendaro {

SharedRoot findRoot(const FileHostService& service, const QString& rootId)
{
    if (service.roots) {
        for (const SharedRoot& root : service.roots()) {
            if (root.id == rootId) {
                return root;
            }
        }
    }
    throw FileHostError(FileErrorCode::rootUnavailable);
}

namespace detail {

QCoro::Task<RootAccess> openRootAccessOf(FileHostService service, SharedRoot root)
{
    if (!service.openRootAccess) {
        throw FileHostError(FileErrorCode::rootUnavailable);
    }
    if (isRootStalled(root.id)) {
        // Its reads are stuck: more work would only wait behind them.
        throw FileHostError(FileErrorCode::entryUnavailable);
    }
    co_return co_await service.openRootAccess(root);
}

QCoro::Task<void> releaseRootAccess(RootAccess access)
{
    if (!access.release) {
        co_return;
    }
    // withRootAccess awaits this before it rethrows the action's failure, so an exception escaping
    // here would replace that failure or a finished result.
    try {
        co_await access.release();
    } catch (...) {
        // Ending an access never fails the operation that held it.
    }
}

std::exception_ptr translateRootActionFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const FileSystemError& error) {
        // A descriptor shortage keeps its own type, so callers can still tell it from an
        // unavailable entry.
        if (error.isDescriptorShortage()) {
            return std::current_exception();
        }
        return std::make_exception_ptr(FileHostError(FileErrorCode::entryUnavailable));
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace detail

} // namespace wendaro
