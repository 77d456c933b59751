#include "hosting/files/tree_walk.h"

#include "hosting/files/file_host_error.h"
#include "hosting/files/file_system_error.h"
#include "hosting/files/folder_enumerator.h"
#include "hosting/files/host_entry_dto.h"
#include "hosting/files/root_access_scope.h"

namespace wendaro {

TreeWalk::TreeWalk(
    FileHostService service, QString rootId, QString relativePath, std::function<bool()> cancelCheck)
    : m_service(std::move(service))
    , m_rootId(std::move(rootId))
    , m_startPath(std::move(relativePath))
    , m_cancelCheck(std::move(cancelCheck))
{
}

TreeWalk::~TreeWalk()
{
    if (m_access) {
        // Nothing can wait for it here; the release runs on by itself.
        QCoro::Task<void> release = detail::releaseRootAccess(*std::exchange(m_access, std::nullopt));
    }
}

std::unique_ptr<TreeWalk> walkTree(
    FileHostService service, QString rootId, QString relativePath, std::function<bool()> cancelCheck)
{
    return std::make_unique<TreeWalk>(
        std::move(service), std::move(rootId), std::move(relativePath), std::move(cancelCheck));
}

QCoro::Task<void> TreeWalk::close()
{
    m_finished = true;
    m_enumerator.reset();
    m_folder.reset();
    m_pending.clear();
    if (m_access) {
        co_await detail::releaseRootAccess(*std::exchange(m_access, std::nullopt));
    }
}

QCoro::Task<std::optional<FileEntryDto>> TreeWalk::next()
{
    if (m_finished) {
        co_return std::nullopt;
    }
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
    m_access = co_await detail::openRootAccessOf(m_service, root);
    m_rootRealPath = m_access->realPath;
    const QString path = normalizeRelativePath(m_startPath);
    co_await resolveEntry(m_service, ExpectedKind::directory, path, m_rootRealPath);
    m_pending.push_back({ path });
}

QCoro::Task<void> TreeWalk::openNextFolder()
{
    const PendingFolder next = m_pending.front();
    m_pending.pop_front();
    m_folderPath = next.relativePath;
    // Reopened from the root through the folder descriptors, so a folder swapped for a link
    // since it was queued is refused.
    m_folder = std::make_unique<HostFolder>(
        checkEntryTypeAndContainment(m_rootRealPath, m_folderPath, ExpectedKind::directory).openAsFolder());
    m_hiddenNames.clear();
    if (!m_service.showHiddenFiles) {
        m_hiddenNames = co_await m_service.hiddenFileNames(m_folder->path());
    }
    m_enumerator = std::make_unique<FolderEnumerator>(*m_folder);
}

QCoro::Task<std::optional<FileEntryDto>> TreeWalk::advance()
{
    for (;;) {
        if (canceled()) {
            co_return std::nullopt;
        }
        if (!m_enumerator) {
            if (m_pending.empty()) {
                co_return std::nullopt;
            }
            co_await openNextFolder();
            continue;
        }
        const std::optional<QString> name = m_enumerator->next();
        if (!name) {
            m_enumerator.reset();
            m_folder.reset();
            continue;
        }
        if (canceled()) {
            co_return std::nullopt;
        }
        const std::optional<EntryStatus> status
            = listedEntryStatus(*m_folder, *name, m_hiddenNames, m_service.showHiddenFiles);
        if (!status) {
            continue;
        }
        if (status->type == EntryType::directory) {
            m_pending.push_back({ joinRelativePath(m_folderPath, *name) });
            continue;
        }
        co_return fileEntryDtoFromStatus(m_rootId, m_folderPath, *name, *status);
    }
}

} // namespace wendaro
