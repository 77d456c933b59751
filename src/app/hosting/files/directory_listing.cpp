#include "hosting/files/directory_listing.h"

#include "core/async/file_work.h"
#include "core/platform/answer_within.h"
#include "hosting/files/abandonable_file_work.h"
#include "hosting/files/file_system_error.h"
#include "hosting/files/folder_enumerator.h"
#include "hosting/files/folder_name_batch.h"
#include "hosting/files/held_folder_hidden_names.h"
#include "hosting/files/host_entry_resolution.h"
#include "hosting/files/host_paths.h"
#include "hosting/files/listed_entries.h"
#include "hosting/files/listed_entries_json.h"
#include "hosting/files/listing_order.h"
#include "hosting/files/root_access_scope.h"
#include "hosting/files/stalled_roots.h"

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <vector>

namespace wendaro {

namespace {

// How many names one turn of the file workers reads, when the listing can be canceled, before
// the cancel check runs again.
constexpr qsizetype kNamesPerCancelableTurn = 512;

// Names read from the folder at once when fewer are wanted: a turn that must read on after
// hidden names took places does not go back to the folder for every name.
constexpr qsizetype kMinNamesPerRead = 64;

// How many names a turn handles between two looks at the time budget.
constexpr size_t kNamesPerBudgetCheck = 16;

// How long past its time budget a listing still waits for its reading: a turn that checks the
// clock between names comes back by then with what it found; a read that does not is stuck in
// the file system, and is left behind.
constexpr qint64 kTurnGraceMs = 500;

// A name of plain ASCII reads back as the same bytes, so its entry is looked up by the bytes
// the folder gave instead of by the name encoded again.
bool isAsciiName(const char* name)
{
    for (; *name; ++name) {
        if (static_cast<unsigned char>(*name) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isTempUploadAsciiName(const char* asciiName)
{
    return qstrnicmp(asciiName, kTempUploadPrefix, qstrlen(kTempUploadPrefix)) == 0
        || qstrnicmp(asciiName, kReplaceBackupPrefix, qstrlen(kReplaceBackupPrefix)) == 0;
}

// What the folder says of an entry's type, where it says it: a link or a device is never
// listed, so its status need not be read.
bool mayBeFileOrFolder(unsigned char type)
{
    return type == DT_UNKNOWN || type == DT_REG || type == DT_DIR;
}

// A listing's read of its folder. Its turns run on the file workers one after another, never
// two at once, and it is shared with each so that it outlives an abandoned request. The names
// the platform hides are left out on the event loop, so that their query runs while the first
// turn reads the folder. `stopwatch` runs from the start of the listing.
struct FolderRead {
    FolderRead(const HostFolder& folder, bool showHiddenFiles, ListingLimits limits,
        std::shared_ptr<HostFileSystem> fileSystem, std::shared_ptr<AbandonableFileWork> work,
        QElapsedTimer stopwatch)
        : folder(folder)
        , fileSystem(std::move(fileSystem))
        , work(std::move(work))
        , lastNameMs(stopwatch.elapsed())
        , showHiddenFiles(showHiddenFiles)
        , limits(limits)
        , stopwatch(stopwatch)
    {
    }

    enum class End { notYet, folderEnded, limitReached };

    // One step per name read, in the folder's order, with its entry's index in `found`, or -1
    // when the folder alone tells it is left out; the cancel check runs on the event loop
    // before each step is taken, as it would between reads.
    struct Turn {
        std::vector<qsizetype> steps;
        End end = End::notYet;
        bool stalled = false; // the folder ended only after the enumeration stalled too long
    };

    // Reads until one entry more than `wanted` was found (the one that shows whether the
    // listing stops short of the folder's end), the folder ends, the time budget is used up or
    // `maxNames` names were read.
    // Shared rather than copied out of the future.
    // Once the listing gave up waiting for it, a turn no longer changes what the listing
    // answers from, and ends at its next step.
    std::shared_ptr<Turn> readTurn(qsizetype wanted, qsizetype maxNames)
    {
        auto shared = std::make_shared<Turn>();
        Turn& turn = *shared;
        if (!work->begin()) {
            turn.end = End::limitReached;
            return shared;
        }
        const auto ended = qScopeGuard([this] { work->end(); });
        if (!enumerator) {
            enumerator.emplace(folder, fileSystem);
            const std::unique_lock<std::mutex> changing = work->lockUnlessGivenUp();
            if (changing.owns_lock()) {
                found.reserve(std::min(wanted + 1, maxNames));
            }
        }
        turn.steps.reserve(size_t(std::min(wanted + 1, maxNames)));
        const qint64 budgetMs = limits.timeBudget.count();
        qsizetype foundNow = 0;
        qsizetype next = 0; // the batch's next name to handle
        while (foundNow <= wanted && qsizetype(turn.steps.size()) < maxNames) {
            if (next == batch.size()) {
                batch.dropFront(next);
                next = 0;
                if (!folderEnded) {
                    const qsizetype needed
                        = std::min(wanted + 1 - foundNow, maxNames - qsizetype(turn.steps.size()));
                    readBatch(std::max(needed, kMinNamesPerRead));
                }
                if (batch.size() == 0) {
                    turn.end = End::folderEnded;
                    turn.stalled = endedAfterStall;
                    return shared;
                }
            }
            // The clock is read every few names, not for each: a name takes microseconds.
            if (turn.steps.size() % kNamesPerBudgetCheck == 0 && stopwatch.elapsed() >= budgetMs) {
                turn.end = End::limitReached;
                break;
            }
            const std::unique_lock<std::mutex> changing = work->lockUnlessGivenUp();
            if (!changing.owns_lock()) {
                turn.end = End::limitReached;
                break;
            }
            const qsizetype entry = entryOf(next);
            foundNow += entry >= 0 ? 1 : 0;
            turn.steps.push_back(entry);
            ++next;
        }
        // What was read past this turn's end stays for the next one.
        batch.dropFront(next);
        return shared;
    }

    // Reads up to `count` more names and the status of each one the rules may list. The rules
    // that the name alone decides are applied first, so that no status is read for those.
    void readBatch(qsizetype count)
    {
        const qsizetype from = batch.size();
        folderEnded = !batch.read(*enumerator, count, stopwatch, lastNameMs);
        if (folderEnded) {
            endedAfterStall = stopwatch.elapsed() - lastNameMs >= limits.timeBudget.count();
        }
        for (qsizetype index = from; index < batch.size(); ++index) {
            const char* encoded = batch.nameAt(index);
            if (isAsciiName(encoded)) {
                if (!isTempUploadAsciiName(encoded) && (showHiddenFiles || encoded[0] != '.')
                    && mayBeFileOrFolder(batch.at(index).type)) {
                    batch.want(index);
                }
                continue;
            }
            const QString name = QFile::decodeName(encoded);
            if (isTempUploadName(name) || (!showHiddenFiles && name.startsWith(QLatin1Char('.')))) {
                continue;
            }
            // A name that does not read back as the same bytes is looked up as it reads back,
            // as every other operation on it would; the folder's type is of the other bytes.
            QByteArray back = QFile::encodeName(name);
            if (back != encoded) {
                batch.want(index, std::move(back));
            } else if (mayBeFileOrFolder(batch.at(index).type)) {
                batch.want(index);
            }
        }
        batch.readStatuses(folder, work);
    }

    // The entry of the batch's name at that index, added to `found`: its index there, or -1
    // when it is not listed.
    qsizetype entryOf(qsizetype index)
    {
        const std::optional<EntryStatus>& status = batch.at(index).status;
        if (!status || (status->type != EntryType::file && status->type != EntryType::directory)) {
            return -1;
        }
        const char* encoded = batch.nameAt(index);
        if (isAsciiName(encoded)) {
            return found.addAscii(QLatin1StringView(encoded), *status);
        }
        return found.addText(QFile::decodeName(encoded), *status);
    }

    HostFolder folder;
    const std::shared_ptr<HostFileSystem> fileSystem;
    // The turns, which the listing stops waiting for once its time is up.
    const std::shared_ptr<AbandonableFileWork> work;
    std::optional<FolderEnumerator> enumerator; // opened by the first turn, on a file worker
    FolderNameBatch batch; // names read and not yet handled, with their statuses
    ListedEntries found; // by the turns; read on the event loop only between them
    bool folderEnded = false;
    bool endedAfterStall = false; // the folder ended only after the enumeration stalled too long
    qint64 lastNameMs = 0;
    const bool showHiddenFiles;
    const ListingLimits limits;
    const QElapsedTimer stopwatch;
};

} // namespace

void sortListedEntries(QList<FileEntryDto>& entries)
{
    std::vector<ListingSortKey> keys;
    keys.reserve(size_t(entries.size()));
    for (const FileEntryDto& entry : entries) {
        ListingSortKey key;
        key.folder = entry.kind == FileEntryKind::directory;
        key.lowered = entry.name.toLower();
        keys.push_back(std::move(key));
    }
    QList<FileEntryDto> sorted;
    sorted.reserve(entries.size());
    for (const qsizetype index : listingOrder(keys)) {
        sorted.append(std::move(entries[index]));
    }
    entries = std::move(sorted);
}

namespace {

// What a listing has chosen so far, shared with its reading, which may run on after the
// listing stopped waiting for it (a read that blocks cannot be taken back): from then on the
// reading changes none of it and only lets go of what it holds.
struct ListingProgress {
    explicit ListingProgress(const QString& rootId)
        : work(std::make_shared<AbandonableFileWork>(rootFileLane(rootId), stall))
    {
    }

    // Holds the root's stall from the moment the listing gave up its reading until a read of
    // it returns.
    const std::shared_ptr<StalledReadSlot> stall = std::make_shared<StalledReadSlot>();
    const std::shared_ptr<AbandonableFileWork> work;
    QElapsedTimer stopwatch; // from the start of the listing
    QString what; // the folder, for the log
    QString path; // normalised once the root is open
    std::shared_ptr<FolderRead> read; // once the folder is open
    std::vector<qsizetype> listed; // indexes into read->found, in the folder's order
    bool truncated = false;
    // While the reading holds the root: ended by the reading once done, or by the listing
    // once it stops waiting, whichever comes first.
    std::optional<RootAccess> access;
};

QCoro::Task<void> releaseHeldAccess(std::shared_ptr<ListingProgress> progress)
{
    if (std::optional<RootAccess> access = std::exchange(progress->access, std::nullopt)) {
        QCoro::Task<void> releasing = detail::releaseRootAccess(std::move(*access));
        co_await releasing;
    }
}

// The service's access to the root, held in `progress`.
QCoro::Task<RootAccess> openHeldAccess(
    FileHostService service, SharedRoot root, std::shared_ptr<ListingProgress> progress)
{
    QCoro::Task<RootAccess> opening = detail::openRootAccessOf(std::move(service), std::move(root));
    RootAccess opened = co_await opening;
    progress->access = opened;
    co_return RootAccess { opened.realPath, [progress] { return releaseHeldAccess(progress); } };
}

// Reads the folder as the listing's rules say, into `progress`.
QCoro::Task<void> readFolderEntries(FileHostService service, QString realPath, QString relativePath,
    std::function<bool()> cancelCheck, ListingLimits limits, std::shared_ptr<ListingProgress> progress)
{
    const auto givenUp = [&] { return progress->work->isGivenUp(); };
    if (givenUp()) {
        co_return; // the root opened only after the listing stopped waiting
    }
    progress->path = normalizeRelativePath(relativePath);
    QCoro::Task<HostFolder> resolving = resolveFolder(service, realPath, relativePath);
    const HostFolder folder = co_await resolving;
    if (givenUp()) {
        co_return;
    }
    progress->what = folder.path();
    const auto canceled = [&] { return cancelCheck && cancelCheck(); };
    const qsizetype namesPerTurn = cancelCheck ? kNamesPerCancelableTurn : qsizetype(INT_MAX);
    const auto read = std::make_shared<FolderRead>(
        folder, service.showHiddenFiles, limits, service.fileSystem, progress->work, progress->stopwatch);
    progress->read = read;
    QFuture<std::shared_ptr<FolderRead::Turn>> reading = runFileWork(progress->work->lane(),
        [read, namesPerTurn] { return read->readTurn(read->limits.maxEntries, namesPerTurn); });
    QSet<QString> hiddenNames;
    if (!service.showHiddenFiles) {
        std::exception_ptr failure;
        try {
            QCoro::Task<QSet<QString>> asking = hiddenNamesOfHeldFolder(service, folder);
            hiddenNames = co_await asking;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The turn holds the folder open; it ends before the root is given back.
            try {
                co_await reading;
            } catch (...) {
                // The hidden names' failure is the one reported.
            }
            std::rethrow_exception(failure);
        }
    }
    std::vector<qsizetype>& listed = progress->listed;
    for (bool more = true; more;) {
        co_await reading;
        if (givenUp()) {
            co_return;
        }
        FolderRead::Turn& turn = *reading.result();
        listed.reserve(turn.end == FolderRead::End::notYet
                ? std::max(listed.capacity(), size_t(limits.maxEntries))
                : listed.size() + turn.steps.size());
        for (const qsizetype step : turn.steps) {
            if (qsizetype(listed.size()) >= limits.maxEntries) {
                // The name past the limit was read, so the cancel check sees it too.
                progress->truncated = !canceled();
                more = false;
                break;
            }
            if (canceled()) {
                progress->truncated = false;
                more = false;
                break;
            }
            if (step >= 0 && (hiddenNames.isEmpty() || !hiddenNames.contains(read->found.nameAt(step)))) {
                listed.push_back(step);
            }
        }
        if (!more) {
            break;
        }
        if (turn.end == FolderRead::End::folderEnded) {
            progress->truncated = turn.stalled;
            more = false;
        } else if (turn.end == FolderRead::End::limitReached) {
            progress->truncated = !canceled();
            more = false;
        } else {
            // Hidden names took places the turn had filled: read on for what is missing.
            reading = runFileWork(progress->work->lane(),
                [read, wanted = limits.maxEntries - qsizetype(listed.size()), namesPerTurn] {
                    return read->readTurn(wanted, namesPerTurn);
                });
        }
    }
}

QCoro::Task<bool> readListingEntries(FileHostService service, QString rootId, QString relativePath,
    std::function<bool()> cancelCheck, ListingLimits limits, std::shared_ptr<ListingProgress> progress)
{
    FileHostService holding = service;
    holding.openRootAccess
        = [service, progress](SharedRoot root) { return openHeldAccess(service, std::move(root), progress); };
    QCoro::Task<void> reading = withRootAccess(
        holding, rootId, [&](const SharedRoot&, const QString& realPath) -> QCoro::Task<void> {
            return readFolderEntries(holding, realPath, relativePath, cancelCheck, limits, progress);
        });
    co_await reading;
    co_return true;
}

// What a listing found, chosen in the folder's order: the entries of `found` at those indexes.
struct ChosenEntries {
    std::shared_ptr<const ListedEntries> found;
    std::vector<qsizetype> indexes;
    bool truncated = false;
    QString rootId;
    QString path;
};

// Reads the folder as the listing's rules say and hands what it chose, on a file worker, to
// finish(chosen), whose result is the listing's: one turn of file work sorts and writes the
// answer, in whichever form the caller wants it. The time budget bounds every read of the
// listing, from the root's access to the last entry: one stuck past it is given up, and the
// listing answers what was chosen before it, truncated, as when its time runs out between
// reads. The root then counts as stalled until a read of it returns, and its listings answer
// at once, empty and truncated, without reading (stalled_roots.h).
template <class Result, class Finish>
QCoro::Task<Result> readListing(FileHostService service, QString rootId, QString relativePath,
    std::function<bool()> cancelCheck, ListingLimits limits, Finish finish)
{
    const auto progress = std::make_shared<ListingProgress>(rootId);
    progress->stopwatch.start();
    progress->what = rootId + QLatin1Char('/') + relativePath;
    progress->path = relativePath;
    std::optional<bool> read;
    if (isRootStalled(rootId)) {
        // A root no longer shared is unavailable, stalled or not.
        findRoot(service, rootId);
        progress->truncated = true;
        read = true;
    } else {
        service.lane = progress->work->lane();
        QCoro::Task<bool> reading
            = readListingEntries(std::move(service), rootId, relativePath, cancelCheck, limits, progress);
        QCoro::Task<std::optional<bool>> waiting = answerWithinReadBound(std::move(reading),
            std::chrono::milliseconds(limits.timeBudget.count() + kTurnGraceMs), rootId, progress->what,
            progress->stall);
        read = co_await waiting;
    }
    if (!read) {
        progress->work->giveUp(progress->what);
        progress->truncated = !(cancelCheck && cancelCheck());
        QCoro::Task<void> releasing = releaseHeldAccess(progress);
        co_await releasing;
    }
    ChosenEntries chosen { progress->read
            ? std::shared_ptr<const ListedEntries>(progress->read, &progress->read->found)
            : std::make_shared<const ListedEntries>(),
        std::move(progress->listed), progress->truncated, rootId, progress->path };
    QFuture<Result> finishing = runFileWork([chosen = std::move(chosen), finish] { return finish(chosen); });
    co_return co_await finishing;
}

} // namespace

QCoro::Task<FileListDto> listDirectory(FileHostService service, QString rootId, QString relativePath,
    std::function<bool()> cancelCheck, ListingLimits limits)
{
    const auto toDtos = [](const ChosenEntries& chosen) {
        const ListedEntries& found = *chosen.found;
        FileListDto listing;
        listing.truncated = chosen.truncated;
        listing.entries.reserve(qsizetype(chosen.indexes.size()));
        for (const qsizetype index : found.order(chosen.indexes)) {
            listing.entries.append(found.dtoAt(index, chosen.rootId, chosen.path));
        }
        return listing;
    };
    QCoro::Task<FileListDto> listing = readListing<FileListDto>(std::move(service), std::move(rootId),
        std::move(relativePath), std::move(cancelCheck), limits, toDtos);
    co_return co_await listing;
}

QCoro::Task<QByteArray> listDirectoryJson(FileHostService service, QString rootId, QString relativePath,
    std::function<bool()> cancelCheck, ListingLimits limits)
{
    const auto toJson = [](const ChosenEntries& chosen) {
        const ListedEntries& found = *chosen.found;
        return listedEntriesJson(
            found, found.order(chosen.indexes), chosen.rootId, chosen.path, chosen.truncated);
    };
    QCoro::Task<QByteArray> listing = readListing<QByteArray>(std::move(service), std::move(rootId),
        std::move(relativePath), std::move(cancelCheck), limits, toJson);
    co_return co_await listing;
}

} // namespace wendaro
