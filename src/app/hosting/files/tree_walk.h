#pragma once

#include "core/records/files_api/file_entry_dto.h"
#include "hosting/files/file_host_service.h"

#include <atomic>
#include <chrono>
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
// "entry-unavailable", anything else unchanged; files already given stay given. A read that
// does not return within `readBound` (a volume that stopped answering) is left behind, the
// root counts as stalled until it returns (stalled_roots.h), and the walk ends with
// "entry-unavailable".
class TreeWalk {
public:
    // As long as a listing waits for its reads.
    static constexpr std::chrono::milliseconds kReadBound { 5500 };

    TreeWalk(FileHostService service, QString rootId, QString relativePath,
        std::function<bool()> cancelCheck = {}, std::chrono::milliseconds readBound = kReadBound);
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;
    ~TreeWalk();

    // The next file, or nothing once the walk is over (also when the cancel check says so).
    QCoro::Task<std::optional<FileEntryDto>> next();
    // Ends the walk early and releases the root access.
    QCoro::Task<void> close();
    // Ends the walk without waiting: no further folder is read, a next() under way gives
    // nothing once it resumes, and the root access ends as soon as nothing uses it.
    void stop();
    // Whether next() would give a file at once, without reading the disk.
    bool hasReadyFile() const { return !m_finished && !m_ready.empty() && !canceled(); }
    // How many folders the walk opened, each step from a folder to its sub-folder counted
    // once: with the folders it queued held open, about one per folder walked.
    qint64 folderOpens() const { return *m_folderOpens; }

private:
    // Marks the walk over and lets go of every folder it holds; the root access stays.
    void finish();

    struct HeldParent;
    struct PendingFolder {
        QString relativePath;
        QString name;
        // The folder it was found in, still open, when the walk could afford to keep it:
        // then it is opened from there instead of again from the root.
        std::shared_ptr<HeldParent> parent;
    };
    struct OpenFolder;

    QCoro::Task<void> start();
    QCoro::Task<std::optional<FileEntryDto>> advance();
    QCoro::Task<void> openNextFolder();
    // The read's answer, waited for at most the walk's read bound.
    template <class T> QCoro::Task<T> withinBound(QCoro::Task<T> read, QString what);
    // The next folder to read, opened and ready; runs on by itself once the walk left it behind.
    static QCoro::Task<std::shared_ptr<OpenFolder>> openFolder(FileHostService service, QString rootRealPath,
        QString rootId, PendingFolder next, std::shared_ptr<std::atomic<qint64>> opens);
    bool canceled() const { return m_stopped || (m_cancelCheck && m_cancelCheck()); }
    std::shared_ptr<HeldParent> holdCurrentFolder();

    FileHostService m_service;
    QString m_rootId;
    QString m_startPath;
    std::function<bool()> m_cancelCheck;
    std::chrono::milliseconds m_readBound;

    bool m_started = false;
    bool m_finished = false;
    bool m_stopped = false;
    bool m_busy = false; // a next() is under way
    std::optional<RootAccess> m_access;
    QString m_rootRealPath;
    std::deque<PendingFolder> m_pending;
    // Shared with the file worker reading it, so that a walk dropped meanwhile harms nothing.
    std::shared_ptr<OpenFolder> m_folder;
    // The current folder as the parent of the sub-folders queued from it, once one was.
    std::shared_ptr<HeldParent> m_folderAsParent;
    std::deque<FileEntryDto> m_ready;
    // Shared with the file workers and the held parents, which may outlive the walk.
    std::shared_ptr<std::atomic<qint64>> m_folderOpens = std::make_shared<std::atomic<qint64>>(0);
    std::shared_ptr<std::atomic<int>> m_heldParents = std::make_shared<std::atomic<int>>(0);
};

// A walk that starts when it is first pulled.
std::unique_ptr<TreeWalk> walkTree(FileHostService service, QString rootId, QString relativePath,
    std::function<bool()> cancelCheck = {}, std::chrono::milliseconds readBound = TreeWalk::kReadBound);

} // namespace wendaro
