#include "hosting/files/directory_listing.h"

#include "hosting/files/folder_enumerator.h"
#include "hosting/files/host_entry_dto.h"
#include "hosting/files/root_access_scope.h"

#include <algorithm>
#include <QElapsedTimer>

namespace wendaro {

void sortListedEntries(QList<FileEntryDto>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const FileEntryDto& a, const FileEntryDto& b) {
        const bool aFolder = a.kind == FileEntryKind::directory;
        const bool bFolder = b.kind == FileEntryKind::directory;
        if (aFolder != bFolder) {
            return aFolder;
        }
        return a.name.toLower() < b.name.toLower();
    });
}

QCoro::Task<FileListDto> listDirectory(FileHostService service, QString rootId, QString relativePath,
    std::function<bool()> cancelCheck, ListingLimits limits)
{
    co_return co_await withRootAccess(
        service, rootId, [&](const SharedRoot& root, const QString& realPath) -> QCoro::Task<FileListDto> {
            const QString path = normalizeRelativePath(relativePath);
            const HostEntry entry = co_await resolveEntry(service, ExpectedKind::directory, path, realPath);
            const HostFolder folder = entry.openAsFolder();
            QElapsedTimer stopwatch;
            stopwatch.start();
            QSet<QString> hiddenNames;
            if (!service.showHiddenFiles) {
                hiddenNames = co_await service.hiddenFileNames(folder.path());
            }
            const qint64 budgetMs = limits.timeBudget.count();

            FileListDto listing;
            FolderEnumerator enumerator(folder);
            qint64 lastHandledMs = stopwatch.elapsed();
            for (;;) {
                const std::optional<QString> name = enumerator.next();
                if (!name) {
                    // The folder ended, but only after the enumeration had stalled too long.
                    listing.truncated = stopwatch.elapsed() - lastHandledMs >= budgetMs;
                    break;
                }
                if (cancelCheck && cancelCheck()) {
                    listing.truncated = false;
                    break;
                }
                if (listing.entries.size() >= limits.maxEntries || stopwatch.elapsed() >= budgetMs) {
                    listing.truncated = true;
                    break;
                }
                if (const std::optional<EntryStatus> status
                    = listedEntryStatus(folder, *name, hiddenNames, service.showHiddenFiles)) {
                    listing.entries.append(fileEntryDtoFromStatus(root.id, path, *name, *status));
                }
                lastHandledMs = stopwatch.elapsed();
            }
            sortListedEntries(listing.entries);
            co_return listing;
        });
}

} // namespace wendaro
