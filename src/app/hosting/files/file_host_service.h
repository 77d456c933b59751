#pragma once

#include "core/async/file_job_queue.h"
#include "core/platform/platform_channel_client.h"
#include "core/settings/shared_root.h"
#include "hosting/files/host_file_system.h"

#include <functional>
#include <memory>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

namespace wendaro {

// What an opened access to a shared root gives: the real path of its folder (every link
// resolved) and the operation that ends the access.
struct RootAccess {
    QString realPath;
    std::function<QCoro::Task<void>()> release;
};

// What every host file operation works with, built anew per request or browser operation
// from the settings of that moment. The platform services default to the native shell's
// channel; tests put fakes in their place.
struct FileHostService {
    // Reads the current shared roots each time it is called.
    std::function<QList<SharedRoot>()> roots;
    bool showHiddenFiles = false;
    // Replaces a stored root by id (a renewed bookmark is kept through it).
    std::function<QCoro::Task<void>(SharedRoot)> storeRoot;
    // Opens access to a root's folder; fails with FileHostError "root-unavailable".
    std::function<QCoro::Task<RootAccess>(SharedRoot)> openRootAccess;

    std::function<QCoro::Task<bool>(QString)> isHiddenFile = &wendaro::isHiddenFile;
    std::function<QCoro::Task<QSet<QString>>(QString)> hiddenFileNames = &wendaro::hiddenFileNames;
    // Throws TrashUnavailableError when the item did not go to the trash.
    std::function<QCoro::Task<void>(QString)> moveEntryToTrash = &wendaro::moveEntryToTrash;

    std::shared_ptr<HostFileSystem> fileSystem = HostFileSystem::standard();
    // Where the reads of the root that an operation works on run (rootFileLane), once the
    // operation has set it; the common line before.
    FileLane lane;
};

} // namespace wendaro
