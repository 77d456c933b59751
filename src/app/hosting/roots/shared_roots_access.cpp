#include "hosting/roots/shared_roots_access.h"

#include "core/async/file_work.h"
#include "core/settings/settings_notifier.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/file_system_error.h"
#include "hosting/roots/shared_root_access.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <sys/stat.h>

namespace wendaro {

FileHostService createSharedRootsAccess(ProviderContainer& container)
{
    const std::shared_ptr<SettingsNotifier> settings = container.share(settingsProvider);
    FileHostService service;
    service.roots = [settings] { return settings->state().sharedRoots; };
    service.showHiddenFiles = settings->state().showHiddenFiles;
    service.storeRoot = [settings](SharedRoot root) { return settings->replaceSharedRoot(root); };
    service.openRootAccess = [store = service.storeRoot](
                                 SharedRoot root) { return openSharedRootAccess(std::move(root), store); };
    return service;
}

QList<SharedRoot> listRoots(const FileHostService& service)
{
    return service.roots ? service.roots() : QList<SharedRoot> {};
}

QCoro::Task<std::optional<qint64>> rootModifiedMs(FileHostService service, QString rootId)
{
    try {
        co_return co_await withRootFolder(std::move(service), std::move(rootId),
            [](const HostFolder& folder, const SharedRoot&) -> QCoro::Task<std::optional<qint64>> {
                QFuture<std::optional<qint64>> reading = runFileWork([path = folder.path()] {
                    struct stat status { };
                    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
                        throw FileSystemError::fromErrno(QStringLiteral("Cannot read folder status"), path);
                    }
                    return std::optional<qint64>(EntryStatus::fromStat(status).modifiedMs());
                });
                co_return co_await reading;
            });
    } catch (const FileHostError&) {
        co_return std::nullopt;
    }
}

} // namespace wendaro
