#pragma once

#include "core/records/files_api/file_entry_dto.h"
#include "hosting/files/file_host_service.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>

namespace wendaro {

// A breadth-first walk of every visible file below a folder of a root, pulled one file at a
// time: folder by folder, each folder's files in the order the file system reports them.
// The root access is opened by the first next() and held until the walk ends, fails, is
// closed or destroyed. Failures: FileHostError as raised, a file-system error as
// "entry-unavailable", anything else unchanged; files already given stay given.
class TreeWalk {
public:
    TreeWalk(FileHostService service, QString rootId, QString relativePath,
        std::function<bool()> cancelCheck = {});
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;
    ~TreeWalk();

    // The next file, or nothing once the walk is over (also when the cancel check says so).
    QCoro::Task<std::optional<FileEntryDto>> next();
    // Ends the walk early and releases the root access.
    QCoro::Task<void> close();

private:
    struct PendingFolder {
        QString relativePath;
    };
    struct OpenFolder;

    QCoro::Task<void> start();
    QCoro::Task<std::optional<FileEntryDto>> advance();
    QCoro::Task<void> openNextFolder();
    bool canceled() const { return m_cancelCheck && m_cancelCheck(); }

    FileHostService m_service;
    QString m_rootId;
    QString m_startPath;
    std::function<bool()> m_cancelCheck;

    bool m_started = false;
    bool m_finished = false;
    std::optional<RootAccess> m_access;
    QString m_rootRealPath;
    std::deque<PendingFolder> m_pending;
    // Shared with the file worker reading it, so that a walk dropped meanwhile harms nothing.
    std::shared_ptr<OpenFolder> m_folder;
    std::deque<FileEntryDto> m_ready;
};

// A walk that starts when it is first pulled.
std::unique_ptr<TreeWalk> walkTree(
    FileHostService service, QString rootId, QString relativePath, std::function<bool()> cancelCheck = {});

} // namespace wendaro
