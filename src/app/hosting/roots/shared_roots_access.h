#pragma once

#include "core/providers/provider_container.h"
#include "core/records/files_api/file_entry_dto.h"
#include "core/records/files_api/file_root_dto.h"
#include "hosting/files/file_host_service.h"
#include "hosting/files/root_access_scope.h"

#include <chrono>
#include <functional>
#include <optional>
#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <utility>

namespace wendaro {

// A FileHostService over the settings of this moment: its roots are read from the settings
// at every call, showHiddenFiles is the value now, renewed bookmarks are kept through the
// settings notifier, and roots are opened through their bookmarks. The service keeps the
// settings notifier alive, not the container.
FileHostService createSharedRootsAccess(ProviderContainer& container);

// A fixed copy of the service's roots, in settings order.
QList<SharedRoot> listRoots(const FileHostService& service);

// The root folder's modification time in whole milliseconds (following a link), or nothing
// when the root is unknown or cannot be reached, also when it does not answer within
// kRootStatusLimit (a volume that stopped answering; its reads run on and are dropped, and
// the root counts as stalled until one returns), and at once while reads of the root are stuck
// (stalled_roots.h). Failures other than FileHostError pass on.
inline constexpr std::chrono::seconds kRootStatusLimit { 5 };
QCoro::Task<std::optional<qint64>> rootModifiedMs(FileHostService service, QString rootId);

// One file to hand out while its root is accessed.
struct SharedRootFile {
    QString rootId;
    QString relativePath;
};

namespace detail {

template <class T>
QCoro::Task<T> withSharedRootFilesFrom(ProviderContainer& container, QList<SharedRootFile> files,
    qsizetype index, std::shared_ptr<QStringList> paths, std::function<QCoro::Task<T>(QStringList)> callback)
{
    if (index == files.size()) {
        co_return co_await callback(*paths);
    }
    const SharedRootFile file = files[index];
    // Named: GCC 12 mishandles non-trivial temporaries inside a co_await expression.
    FileHostService service = createSharedRootsAccess(container);
    co_return co_await withRootFile(std::move(service), file.rootId, file.relativePath,
        [&](const HostEntry& entry, const SharedRoot&) -> QCoro::Task<T> {
            paths->append(entry.path);
            struct Unwind {
                QStringList& list;
                ~Unwind() { list.removeLast(); }
            } unwind { *paths };
            co_return co_await withSharedRootFilesFrom<T>(container, files, index + 1, paths, callback);
        });
}

} // namespace detail

// Runs the callback with the local paths of all the files (in the given order) while access
// to every one of their roots is held; the accesses end in reverse order when it returns or
// fails. Each file must be a regular, visible file inside its root (else FileHostError).
template <class T>
QCoro::Task<T> withSharedRootsAccess(ProviderContainer& container, QList<SharedRootFile> files,
    std::function<QCoro::Task<T>(QStringList)> callback)
{
    co_return co_await detail::withSharedRootFilesFrom<T>(
        container, std::move(files), 0, std::make_shared<QStringList>(), std::move(callback));
}

} // namespace wendaro
