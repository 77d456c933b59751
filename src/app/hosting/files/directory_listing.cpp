#include "hosting/files/directory_listing.h"

#include "core/async/file_work.h"
#include "hosting/files/folder_enumerator.h"
#include "hosting/files/host_entry_dto.h"
#include "hosting/files/root_access_scope.h"

#include <algorithm>
#include <numeric>
#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <vector>

namespace wendaro {

namespace {

// How many names one turn of the file workers reads before the cancel check runs again.
constexpr int kEntriesPerTurn = 512;

// A listing in progress. Its turns run on the file workers one after another, never two at
// once, and it is shared with each so that it outlives an abandoned request.
struct FolderRead {
    FolderRead(const HostFolder& folder, QString rootId, QString path, QSet<QString> hiddenNames,
        bool showHiddenFiles, ListingLimits limits)
        : folder(folder)
        , enumerator(folder)
        , rootId(std::move(rootId))
        , path(std::move(path))
        , hiddenNames(std::move(hiddenNames))
        , showHiddenFiles(showHiddenFiles)
        , limits(limits)
    {
        stopwatch.start();
    }

    enum class End { notYet, folderEnded, limitReached };

    // One step per name read, with its entry unless it is skipped; the cancel check runs
    // on the event loop before each step is taken, as it would between reads.
    struct Turn {
        QList<std::optional<FileEntryDto>> steps;
        End end = End::notYet;
        bool stalled = false; // the folder ended only after the enumeration stalled too long
    };

    Turn readTurn()
    {
        Turn turn;
        turn.steps.reserve(kEntriesPerTurn);
        const qint64 budgetMs = limits.timeBudget.count();
        for (int i = 0; i < kEntriesPerTurn; ++i) {
            const std::optional<QString> name = enumerator.next();
            if (!name) {
                turn.end = End::folderEnded;
                turn.stalled = stopwatch.elapsed() - lastHandledMs >= budgetMs;
                return turn;
            }
            if (listed >= limits.maxEntries || stopwatch.elapsed() >= budgetMs) {
                turn.end = End::limitReached;
                return turn;
            }
            std::optional<FileEntryDto> entry;
            if (const std::optional<EntryStatus> status
                = listedEntryStatus(folder, *name, hiddenNames, showHiddenFiles)) {
                entry = fileEntryDtoFromStatus(rootId, path, *name, *status);
                ++listed;
            }
            turn.steps.append(std::move(entry));
            lastHandledMs = stopwatch.elapsed();
        }
        return turn;
    }

    HostFolder folder;
    FolderEnumerator enumerator;
    const QString rootId;
    const QString path;
    const QSet<QString> hiddenNames;
    const bool showHiddenFiles;
    const ListingLimits limits;
    QElapsedTimer stopwatch;
    qint64 lastHandledMs = 0;
    qsizetype listed = 0;
};

} // namespace

void sortListedEntries(QList<FileEntryDto>& entries)
{
    // Each name is lower-cased once, not once per comparison.
    std::vector<QString> keys;
    keys.reserve(size_t(entries.size()));
    for (const FileEntryDto& entry : entries) {
        keys.push_back(entry.name.toLower());
    }
    std::vector<qsizetype> order(size_t(entries.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    const QList<FileEntryDto>& unsorted = entries;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const bool aFolder = unsorted[a].kind == FileEntryKind::directory;
        const bool bFolder = unsorted[b].kind == FileEntryKind::directory;
        if (aFolder != bFolder) {
            return aFolder;
        }
        return keys[size_t(a)] < keys[size_t(b)];
    });
    QList<FileEntryDto> sorted;
    sorted.reserve(entries.size());
    for (const qsizetype index : order) {
        sorted.append(std::move(entries[index]));
    }
    entries = std::move(sorted);
}

QCoro::Task<FileListDto> listDirectory(FileHostService service, QString rootId, QString relativePath,
    std::function<bool()> cancelCheck, ListingLimits limits)
{
    co_return co_await withRootAccess(
        service, rootId, [&](const SharedRoot& root, const QString& realPath) -> QCoro::Task<FileListDto> {
            const QString path = normalizeRelativePath(relativePath);
            const HostEntry entry = co_await resolveEntry(service, ExpectedKind::directory, path, realPath);
            QFuture<HostFolder> opening = runFileWork([entry] { return entry.openAsFolder(); });
            const HostFolder folder = co_await opening;
            QSet<QString> hiddenNames;
            if (!service.showHiddenFiles) {
                hiddenNames = co_await service.hiddenFileNames(folder.path());
            }
            QFuture<std::shared_ptr<FolderRead>> starting = runFileWork(
                [folder, id = root.id, path, hiddenNames, show = service.showHiddenFiles, limits] {
                    return std::make_shared<FolderRead>(folder, id, path, hiddenNames, show, limits);
                });
            const std::shared_ptr<FolderRead> read = co_await starting;
            const auto canceled = [&] { return cancelCheck && cancelCheck(); };
            FileListDto listing;
            for (bool more = true; more;) {
                QFuture<FolderRead::Turn> reading = runFileWork([read] { return read->readTurn(); });
                FolderRead::Turn turn = co_await reading;
                // Grown once for a large folder instead of doubling through thousands of moves.
                listing.entries.reserve(turn.end == FolderRead::End::notYet
                        ? qMax(listing.entries.capacity(), qsizetype(limits.maxEntries))
                        : listing.entries.size() + turn.steps.size());
                for (std::optional<FileEntryDto>& step : turn.steps) {
                    if (canceled()) {
                        listing.truncated = false;
                        more = false;
                        break;
                    }
                    if (step) {
                        listing.entries.append(std::move(*step));
                    }
                }
                if (!more) {
                    break;
                }
                if (turn.end == FolderRead::End::folderEnded) {
                    listing.truncated = turn.stalled;
                    more = false;
                } else if (turn.end == FolderRead::End::limitReached) {
                    // The name that met the limit was read, so the cancel check sees it too.
                    listing.truncated = !canceled();
                    more = false;
                }
            }
            QFuture<FileListDto> sorting = runFileWork([listing = std::move(listing)]() mutable {
                sortListedEntries(listing.entries);
                return listing;
            });
            co_return co_await sorting;
        });
}

} // namespace wendaro
