#include "hosting/files/tree_walk.h"

#include "core/async/file_work.h"
#include "core/logging/logger.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/file_system_error.h"
#include "hosting/files/folder_enumerator.h"
#include "hosting/files/held_folder_hidden_names.h"
#include "hosting/files/host_entry_dto.h"
#include "hosting/files/root_access_scope.h"
#include "hosting/files/stalled_roots.h"

#include <QCoro/QCoroFuture>
#include <QScopeGuard>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("Server"));

// How many names one turn of the file workers reads.
constexpr int kEntriesPerTurn = 256;

// How many folders a walk keeps open at most as the parents of the sub-folders it queued.
// A chain of nested folders needs one; a queued folder whose parent could not be kept is
// opened again from the root, a step for each level, which costs little in a shallow tree.
constexpr int kMaxHeldParents = 32;

template <class T> QCoro::Task<T> awaited(QFuture<T> future)
{
    co_return co_await future;
}

// The root's access with the walk's first folder found in it. Once the walk stopped waiting
// for it, an access that comes after all is given back at once.
QCoro::Task<RootAccess> openWalkStart(
    FileHostService service, SharedRoot root, QString path, std::shared_ptr<bool> leftBehind)
{
    QCoro::Task<RootAccess> opening = detail::openRootAccessOf(service, root);
    RootAccess access = co_await opening;
    std::exception_ptr failure;
    try {
        QCoro::Task<HostEntry> resolving
            = resolveEntry(service, ExpectedKind::directory, path, access.realPath);
        co_await resolving;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || *leftBehind) {
        QCoro::Task<void> releasing = detail::releaseRootAccess(access);
        co_await releasing;
        if (failure) {
            std::rethrow_exception(failure);
        }
        throw FileHostError(FileErrorCode::entryUnavailable);
    }
    co_return access;
}

} // namespace

// An open folder that queued sub-folders are opened from, counted against the walk's budget
// of open folders while it is held.
struct TreeWalk::HeldParent {
    HeldParent(HostFolder folder, std::shared_ptr<std::atomic<int>> count)
        : folder(std::move(folder))
        , count(std::move(count))
    {
        ++*this->count;
    }
    HeldParent(const HeldParent&) = delete;
    HeldParent& operator=(const HeldParent&) = delete;
    ~HeldParent() { --*count; }

    HostFolder folder;
    std::shared_ptr<std::atomic<int>> count;
};

// The folder being read, with what its entries are checked against.
struct TreeWalk::OpenFolder {
    OpenFolder(const HostFolder& folder, QString path, QSet<QString> hiddenNames, bool showHiddenFiles,
        QString rootId, std::shared_ptr<HostFileSystem> fileSystem)
        : folder(folder)
        , enumerator(folder, std::move(fileSystem))
        , path(std::move(path))
        , hiddenNames(std::move(hiddenNames))
        , showHiddenFiles(showHiddenFiles)
        , rootId(std::move(rootId))
    {
    }

    // What one turn found, in the order the file system reported it.
    struct Turn {
        QList<FileEntryDto> files;
        QStringList folders; // their names
        bool ended = false;
    };

    Turn readTurn()
    {
        Turn turn;
        for (int i = 0; i < kEntriesPerTurn; ++i) {
            const std::optional<QString> name = enumerator.next();
            if (!name) {
                turn.ended = true;
                break;
            }
            const std::optional<EntryStatus> status
                = listedEntryStatus(folder, *name, hiddenNames, showHiddenFiles);
            if (!status) {
                continue;
            }
            if (status->type == EntryType::directory) {
                turn.folders.append(*name);
            } else {
                turn.files.append(fileEntryDtoFromStatus(rootId, path, *name, *status));
            }
        }
        return turn;
    }

    HostFolder folder;
    FolderEnumerator enumerator;
    const QString path;
    const QSet<QString> hiddenNames;
    const bool showHiddenFiles;
    const QString rootId;
};

TreeWalk::TreeWalk(FileHostService service, QString rootId, QString relativePath,
    std::function<bool()> cancelCheck, std::chrono::milliseconds readBound)
    : m_service(std::move(service))
    , m_rootId(std::move(rootId))
    , m_startPath(std::move(relativePath))
    , m_cancelCheck(std::move(cancelCheck))
    , m_readBound(readBound)
{
    m_service.lane = rootFileLane(m_rootId);
}

TreeWalk::~TreeWalk()
{
    if (m_access) {
        // Nothing can wait for it here; the release runs on by itself.
        QCoro::Task<void> release = detail::releaseRootAccess(*std::exchange(m_access, std::nullopt));
    }
}

std::unique_ptr<TreeWalk> walkTree(FileHostService service, QString rootId, QString relativePath,
    std::function<bool()> cancelCheck, std::chrono::milliseconds readBound)
{
    return std::make_unique<TreeWalk>(
        std::move(service), std::move(rootId), std::move(relativePath), std::move(cancelCheck), readBound);
}

template <class T> QCoro::Task<T> TreeWalk::withinBound(QCoro::Task<T> read, QString what)
{
    QCoro::Task<std::optional<T>> waiting
        = answerWithinReadBound(std::move(read), m_readBound, m_rootId, what);
    std::optional<T> answered = co_await waiting;
    if (!answered) {
        kLog.warning(QStringLiteral("A file read stalled and was left behind: ") + what);
        throw FileHostError(FileErrorCode::entryUnavailable);
    }
    co_return std::move(*answered);
}

void TreeWalk::finish()
{
    m_finished = true;
    m_folder.reset();
    m_folderAsParent.reset();
    m_ready.clear();
    m_pending.clear();
}

QCoro::Task<void> TreeWalk::close()
{
    finish();
    if (m_access) {
        co_await detail::releaseRootAccess(*std::exchange(m_access, std::nullopt));
    }
}

void TreeWalk::stop()
{
    m_stopped = true;
    if (m_busy || m_finished) {
        // The next() under way sees the stop when it resumes and closes the walk itself.
        return;
    }
    finish();
    if (m_access) {
        // Nothing waits for it; the release runs on by itself.
        QCoro::Task<void> release = detail::releaseRootAccess(*std::exchange(m_access, std::nullopt));
    }
}

QCoro::Task<std::optional<FileEntryDto>> TreeWalk::next()
{
    if (m_finished) {
        co_return std::nullopt;
    }
    m_busy = true;
    const auto idle = qScopeGuard([this] { m_busy = false; });
    std::exception_ptr failure;
    try {
        if (!m_started) {
            m_started = true;
            co_await start();
        }
        std::optional<FileEntryDto> file = co_await advance();
        if (file) {
            co_return file;
        }
    } catch (...) {
        failure = detail::translateRootActionFailure(std::current_exception());
    }
    co_await close();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::nullopt;
}

QCoro::Task<void> TreeWalk::start()
{
    const SharedRoot root = findRoot(m_service, m_rootId);
    const QString path = normalizeRelativePath(m_startPath);
    const auto leftBehind = std::make_shared<bool>(false);
    QCoro::Task<RootAccess> opening = openWalkStart(m_service, root, path, leftBehind);
    QCoro::Task<std::optional<RootAccess>> waiting = answerWithinReadBound(
        std::move(opening), m_readBound, m_rootId, m_rootId + QLatin1Char('/') + path);
    std::optional<RootAccess> access = co_await waiting;
    if (!access) {
        *leftBehind = true;
        kLog.warning(
            QStringLiteral("A file read stalled and was left behind: ") + m_rootId + QLatin1Char('/') + path);
        throw FileHostError(FileErrorCode::entryUnavailable);
    }
    m_access = std::move(*access);
    m_rootRealPath = m_access->realPath;
    m_pending.push_back({ path, QString(), nullptr });
}

std::shared_ptr<TreeWalk::HeldParent> TreeWalk::holdCurrentFolder()
{
    if (!m_folderAsParent && *m_heldParents < kMaxHeldParents) {
        m_folderAsParent = std::make_shared<HeldParent>(m_folder->folder, m_heldParents);
    }
    return m_folderAsParent;
}

QCoro::Task<std::shared_ptr<TreeWalk::OpenFolder>> TreeWalk::openFolder(FileHostService service,
    QString rootRealPath, QString rootId, PendingFolder next, std::shared_ptr<std::atomic<qint64>> opens)
{
    const QString path = next.relativePath;
    // Opened without following links from its parent, or through the folder descriptors from
    // the root, so a folder swapped for a link since it was queued is refused either way.
    QFuture<HostFolder> opening
        = runFileWork(service.lane, [root = rootRealPath, next = std::move(next), opens]() mutable {
              if (next.parent) {
                  ++*opens;
                  const HostFolder folder = next.parent->folder.openChild(next.name);
                  // The parent is let go here, not on the event loop, once no other folder needs it.
                  next.parent.reset();
                  return folder;
              }
              *opens += next.relativePath.isEmpty() ? 1 : next.relativePath.count(QLatin1Char('/')) + 2;
              return checkEntryTypeAndContainment(root, next.relativePath, ExpectedKind::directory)
                  .openAsFolder();
          });
    const HostFolder folder = co_await opening;
    QSet<QString> hiddenNames;
    if (!service.showHiddenFiles) {
        QCoro::Task<QSet<QString>> asking = hiddenNamesOfHeldFolder(service, folder);
        hiddenNames = co_await asking;
    }
    QFuture<std::shared_ptr<OpenFolder>> reading = runFileWork(service.lane,
        [folder, path, hiddenNames, show = service.showHiddenFiles, rootId, fileSystem = service.fileSystem] {
            return std::make_shared<OpenFolder>(folder, path, hiddenNames, show, rootId, fileSystem);
        });
    co_return co_await reading;
}

QCoro::Task<void> TreeWalk::openNextFolder()
{
    PendingFolder next = std::move(m_pending.front());
    m_pending.pop_front();
    const QString what = m_rootId + QLatin1Char('/') + next.relativePath;
    QCoro::Task<std::shared_ptr<OpenFolder>> opening
        = openFolder(m_service, m_rootRealPath, m_rootId, std::move(next), m_folderOpens);
    QCoro::Task<std::shared_ptr<OpenFolder>> bounded = withinBound(std::move(opening), what);
    m_folder = co_await bounded;
}

QCoro::Task<std::optional<FileEntryDto>> TreeWalk::advance()
{
    for (;;) {
        if (canceled()) {
            co_return std::nullopt;
        }
        if (!m_ready.empty()) {
            FileEntryDto file = std::move(m_ready.front());
            m_ready.pop_front();
            co_return file;
        }
        if (!m_folder) {
            if (m_pending.empty()) {
                co_return std::nullopt;
            }
            co_await openNextFolder();
            continue;
        }
        QFuture<OpenFolder::Turn> turn
            = runFileWork(m_service.lane, [folder = m_folder] { return folder->readTurn(); });
        QCoro::Task<OpenFolder::Turn> bounded
            = withinBound(awaited(std::move(turn)), m_rootId + QLatin1Char('/') + m_folder->path);
        OpenFolder::Turn found = co_await bounded;
        if (m_stopped) {
            continue;
        }
        for (QString& name : found.folders) {
            m_pending.push_back({ joinRelativePath(m_folder->path, name), name, holdCurrentFolder() });
        }
        m_ready.insert(m_ready.end(), std::make_move_iterator(found.files.begin()),
            std::make_move_iterator(found.files.end()));
        if (found.ended) {
            m_folder.reset();
            m_folderAsParent.reset();
        }
    }
}

} // namespace wendaro
