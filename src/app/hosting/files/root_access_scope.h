#pragma once

#include "core/async/file_work.h"
#include "hosting/files/file_host_service.h"
#include "hosting/files/host_entry.h"
#include "hosting/files/host_entry_resolution.h"
#include "hosting/files/host_paths.h"
#include "hosting/files/path_lock.h"
#include "hosting/files/stalled_roots.h"

#include <exception>
#include <optional>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <type_traits>

namespace wendaro {

// The root with that id from the service's current list; else "root-unavailable".
SharedRoot findRoot(const FileHostService& service, const QString& rootId);

namespace detail {

QCoro::Task<RootAccess> openRootAccessOf(FileHostService service, SharedRoot root);
QCoro::Task<void> releaseRootAccess(RootAccess access);
// A file-system failure of the action becomes "entry-unavailable"; others stay.
std::exception_ptr translateRootActionFailure(std::exception_ptr failure);

template <class Task> using TaskValue = typename Task::value_type;

} // namespace detail

// Runs action(root, rootRealPath) while access to the root is held; the access is released,
// and the release finished, before the result or failure reaches the caller.
template <class Action>
auto withRootAccess(FileHostService service, QString rootId, Action action)
    -> std::invoke_result_t<Action&, const SharedRoot&, const QString&>
{
    using Result = detail::TaskValue<std::invoke_result_t<Action&, const SharedRoot&, const QString&>>;
    const SharedRoot root = findRoot(service, rootId);
    const RootAccess access = co_await detail::openRootAccessOf(service, root);
    std::exception_ptr failure;
    if constexpr (std::is_void_v<Result>) {
        try {
            co_await action(root, access.realPath);
        } catch (...) {
            failure = detail::translateRootActionFailure(std::current_exception());
        }
        co_await detail::releaseRootAccess(access);
        if (failure) {
            std::rethrow_exception(failure);
        }
    } else {
        std::optional<Result> result;
        try {
            result.emplace(co_await action(root, access.realPath));
        } catch (...) {
            failure = detail::translateRootActionFailure(std::current_exception());
        }
        co_await detail::releaseRootAccess(access);
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return std::move(*result);
    }
}

// A change inside one folder: action(root, rootRealPath) after the changes queued before it
// in that folder, while access to the root is held.
template <class Action>
auto withFolderChange(FileHostService service, QString rootId, QString folderPath, Action action)
    -> std::invoke_result_t<Action&, const SharedRoot&, const QString&>
{
    co_return co_await runPathLocked(
        rootId, folderPath, [&]() { return withRootAccess(service, rootId, action); });
}

// Runs action(rootFolder, root) while access to the root is held.
template <class Action>
auto withRootFolder(FileHostService service, QString rootId, Action action)
    -> std::invoke_result_t<Action&, const HostFolder&, const SharedRoot&>
{
    service.lane = rootFileLane(rootId);
    co_return co_await withRootAccess(service, rootId,
        [&action, &service](const SharedRoot& root,
            const QString& realPath) -> std::invoke_result_t<Action&, const HostFolder&, const SharedRoot&> {
            QFuture<HostFolder> opening = runFileWork(service.lane, [realPath] {
                return checkEntryTypeAndContainment(realPath, QString(), ExpectedKind::directory).parent;
            });
            const HostFolder folder = co_await opening;
            co_return co_await action(folder, root);
        });
}

// Runs action(file, root) for an existing file of the root while access to the root is held.
template <class Action>
auto withRootFile(FileHostService service, QString rootId, QString relativePath, Action action)
    -> std::invoke_result_t<Action&, const HostEntry&, const SharedRoot&>
{
    co_return co_await withRootAccess(service, rootId,
        [&](const SharedRoot& root,
            const QString& realPath) -> std::invoke_result_t<Action&, const HostEntry&, const SharedRoot&> {
            const QString path = normalizeRelativePath(relativePath, false);
            const HostEntry file = co_await resolveEntry(service, ExpectedKind::file, path, realPath);
            co_return co_await action(file, root);
        });
}

} // namespace wendaro
