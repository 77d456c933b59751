#include "hosting/files/directory_listing.h"

#include "core/async/file_work.h"
#include "hosting/files/file_system_error.h"
#include "hosting/files/folder_enumerator.h"
#include "hosting/files/folder_name_batch.h"
#include "hosting/files/held_folder_hidden_names.h"
#include "hosting/files/host_entry_dto.h"
#include "hosting/files/host_paths.h"
#include "hosting/files/root_access_scope.h"

#include <algorithm>
#include <array>
#include <climits>
#include <dirent.h>
#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QFile>
#include <vector>

namespace wendaro {

namespace {

// How many names one turn of the file workers reads, when the listing can be canceled, before
// the cancel check runs again.
constexpr qsizetype kNamesPerCancelableTurn = 512;

// Names read from the folder at once when fewer are wanted: a turn that must read on after
// hidden names took places does not go back to the folder for every name.
constexpr qsizetype kMinNamesPerRead = 64;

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

// A listing in progress. Its turns run on the file workers one after another, never two at
// once, and it is shared with each so that it outlives an abandoned request. The names the
// platform hides are left out on the event loop, so that their query runs while the first
// turn reads the folder.
struct FolderRead {
    FolderRead(
        const HostFolder& folder, QString rootId, QString path, bool showHiddenFiles, ListingLimits limits)
        : folder(folder)
        , rootId(std::move(rootId))
        , path(std::move(path))
        , showHiddenFiles(showHiddenFiles)
        , limits(limits)
    {
        stopwatch.start();
    }

    enum class End { notYet, folderEnded, limitReached };

    // One step per name read, in the folder's order, with its entry unless the folder alone
    // tells it is left out; the cancel check runs on the event loop before each step is
    // taken, as it would between reads.
    struct Turn {
        std::vector<std::optional<FileEntryDto>> steps;
        End end = End::notYet;
        bool stalled = false; // the folder ended only after the enumeration stalled too long
    };

    // Reads until one entry more than `wanted` was found (the one that shows whether the
    // listing stops short of the folder's end), the folder ends, the time budget is used up or
    // `maxNames` names were read.
    // Shared rather than copied out of the future, which would copy every entry.
    std::shared_ptr<Turn> readTurn(qsizetype wanted, qsizetype maxNames)
    {
        if (!enumerator) {
            enumerator.emplace(folder);
        }
        auto shared = std::make_shared<Turn>();
        Turn& turn = *shared;
        turn.steps.reserve(size_t(std::min(wanted + 1, maxNames)));
        const qint64 budgetMs = limits.timeBudget.count();
        qsizetype found = 0;
        qsizetype next = 0; // the batch's next name to handle
        while (found <= wanted && qsizetype(turn.steps.size()) < maxNames) {
            if (next == batch.size()) {
                batch.dropFront(next);
                next = 0;
                if (!folderEnded) {
                    const qsizetype needed
                        = std::min(wanted + 1 - found, maxNames - qsizetype(turn.steps.size()));
                    readBatch(std::max(needed, kMinNamesPerRead));
                }
                if (batch.size() == 0) {
                    turn.end = End::folderEnded;
                    turn.stalled = endedAfterStall;
                    return shared;
                }
            }
            if (stopwatch.elapsed() >= budgetMs) {
                turn.end = End::limitReached;
                break;
            }
            std::optional<FileEntryDto> entry = entryOf(next);
            found += entry ? 1 : 0;
            turn.steps.push_back(std::move(entry));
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
        batch.readStatuses(folder);
    }

    std::optional<FileEntryDto> entryOf(qsizetype index) const
    {
        const std::optional<EntryStatus>& status = batch.at(index).status;
        if (!status || (status->type != EntryType::file && status->type != EntryType::directory)) {
            return std::nullopt;
        }
        const char* encoded = batch.nameAt(index);
        const QString name = isAsciiName(encoded) ? QString::fromLatin1(encoded) : QFile::decodeName(encoded);
        return fileEntryDtoFromStatus(rootId, path, name, *status);
    }

    HostFolder folder;
    std::optional<FolderEnumerator> enumerator; // opened by the first turn, on a file worker
    FolderNameBatch batch; // names read and not yet handled, with their statuses
    bool folderEnded = false;
    bool endedAfterStall = false; // the folder ended only after the enumeration stalled too long
    qint64 lastNameMs = 0;
    const QString rootId;
    const QString path;
    const bool showHiddenFiles;
    const ListingLimits limits;
    QElapsedTimer stopwatch;
};

} // namespace

namespace {

// An entry's place in the order: most comparisons are decided by the first eight code units
// of the lower-cased name, packed into two numbers, zeros past a name's end so that a shorter
// name comes first; names that share those are compared whole.
struct SortPlace {
    std::array<quint64, 2> head {};
    qsizetype index = 0;
    bool folder = false;
};

std::array<quint64, 2> headOf(const QString& key)
{
    std::array<quint64, 2> head {};
    const qsizetype count = std::min<qsizetype>(key.size(), 8);
    for (qsizetype i = 0; i < count; ++i) {
        head[size_t(i / 4)] |= quint64(key.at(i).unicode()) << (16 * (3 - i % 4));
    }
    return head;
}

} // namespace

void sortListedEntries(QList<FileEntryDto>& entries)
{
    // Each name is lower-cased once, not once per comparison.
    std::vector<QString> keys;
    keys.reserve(size_t(entries.size()));
    std::vector<SortPlace> places;
    places.reserve(size_t(entries.size()));
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const FileEntryDto& entry = entries.at(index);
        keys.push_back(entry.name.toLower());
        places.push_back(SortPlace { headOf(keys.back()), index, entry.kind == FileEntryKind::directory });
    }
    std::stable_sort(places.begin(), places.end(), [&](const SortPlace& a, const SortPlace& b) {
        if (a.folder != b.folder) {
            return a.folder;
        }
        if (a.head != b.head) {
            return a.head < b.head;
        }
        return keys[size_t(a.index)] < keys[size_t(b.index)];
    });
    QList<FileEntryDto> sorted;
    sorted.reserve(entries.size());
    for (const SortPlace& place : places) {
        sorted.append(std::move(entries[place.index]));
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
            const auto canceled = [&] { return cancelCheck && cancelCheck(); };
            const qsizetype namesPerTurn = cancelCheck ? kNamesPerCancelableTurn : qsizetype(INT_MAX);
            const auto read
                = std::make_shared<FolderRead>(folder, root.id, path, service.showHiddenFiles, limits);
            QFuture<std::shared_ptr<FolderRead::Turn>> reading = runFileWork(
                [read, namesPerTurn] { return read->readTurn(read->limits.maxEntries, namesPerTurn); });
            QSet<QString> hiddenNames;
            if (!service.showHiddenFiles) {
                std::exception_ptr failure;
                try {
                    hiddenNames = co_await hiddenNamesOfHeldFolder(service, folder);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (failure) {
                    // The turn holds the folder open; it ends before the root is given back.
                    try {
                        [[maybe_unused]] const std::shared_ptr<FolderRead::Turn> unused = co_await reading;
                    } catch (...) {
                        // The hidden names' failure is the one reported.
                    }
                    std::rethrow_exception(failure);
                }
            }
            FileListDto listing;
            qsizetype listed = 0;
            for (bool more = true; more;) {
                const std::shared_ptr<FolderRead::Turn> turned = co_await reading;
                FolderRead::Turn& turn = *turned;
                // Grown once for a large folder instead of doubling through thousands of moves.
                listing.entries.reserve(turn.end == FolderRead::End::notYet
                        ? qMax(listing.entries.capacity(), qsizetype(limits.maxEntries))
                        : listing.entries.size() + qsizetype(turn.steps.size()));
                for (std::optional<FileEntryDto>& step : turn.steps) {
                    if (listed >= limits.maxEntries) {
                        // The name past the limit was read, so the cancel check sees it too.
                        listing.truncated = !canceled();
                        more = false;
                        break;
                    }
                    if (canceled()) {
                        listing.truncated = false;
                        more = false;
                        break;
                    }
                    if (step && !hiddenNames.contains(step->name)) {
                        listing.entries.append(std::move(*step));
                        ++listed;
                    }
                }
                if (!more) {
                    break;
                }
                if (turn.end == FolderRead::End::folderEnded) {
                    listing.truncated = turn.stalled;
                    more = false;
                } else if (turn.end == FolderRead::End::limitReached) {
                    listing.truncated = !canceled();
                    more = false;
                } else {
                    // Hidden names took places the turn had filled: read on for what is missing.
                    reading = runFileWork([read, wanted = limits.maxEntries - listed, namesPerTurn] {
                        return read->readTurn(wanted, namesPerTurn);
                    });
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
