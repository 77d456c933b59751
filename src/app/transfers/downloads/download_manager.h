#pragma once

#include "core/files/file_source.h"
#include "core/platform/keep_awake.h"
#include "core/startup/download_sessions.h"
#include "transfers/downloads/download_task.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>

namespace wendaro {

struct DownloadManagerOptions {
    // Desktops fetch more at once from hosts that are no phones.
    bool thisIsDesktop = true;
    std::chrono::milliseconds rateLimitRetryDelay { 1000 };
    // Applications that were handed a copy (open, share, drag) get this long to read it.
    std::chrono::milliseconds sessionDeleteDelay { std::chrono::minutes(10) };
    std::chrono::milliseconds progressInterval { 250 };
};

// A file that was just uploaded, as its copy is made: the local file when there is one,
// else its bytes.
struct UploadedFileCopy {
    std::optional<QString> localPath;
    std::function<QCoro::Task<std::unique_ptr<ByteStream>>()> openBytes;
};

// The local copies of one browser page's files: queues single files and folder trees,
// runs a few at a time into ".part" files inside the page's session folder, renames them
// when complete, retries while the host answers "rate-limit", keeps the computer awake
// while anything runs and lets callers wait for a file's local path. Every change emits
// changed(). Failures of single downloads never leave it: they end as a failed task, or
// as a removed one when canceled.
class DownloadManager : public QObject {
    Q_OBJECT
public:
    DownloadManager(std::shared_ptr<FileSource> source, std::shared_ptr<KeepAwake> keepAwake,
        DownloadManagerOptions options = {});
    ~DownloadManager() override;

    const QString& sessionId() const { return m_sessionId; }
    bool isClosed() const { return m_closed; }
    bool isBusy() const { return m_busy; }
    // The session folder once a download needed it.
    std::optional<QString> sessionFolderPath() const;

    // The entry's task when it is of the same version.
    std::shared_ptr<const DownloadTask> findDownloadTask(const FileEntryDto& entry) const;
    // Present while the folder download is still listing or has files in progress.
    std::shared_ptr<const DownloadBatch> findDownloadBatch(const FileEntryDto& folder) const;
    int runningCount() const { return int(m_running.size()); }
    int queuedCount() const { return int(m_queue.size()); }

    // None when closed, for a folder, or while a task of the same version is queued,
    // downloading or completed with its copy still there.
    std::shared_ptr<const DownloadTask> enqueueDownload(
        const FileRootDto& root, const FileEntryDto& entry, const std::shared_ptr<DownloadBatch>& batch = {});
    // The local path of the entry's copy once it is there; none when it fails, is canceled
    // or cannot be queued. What only a drag wanted is kept out of the history until the
    // person asks for the same file.
    QCoro::Task<std::optional<QString>> ensureDownloaded(
        FileRootDto root, FileEntryDto entry, DownloadOrigin origin = DownloadOrigin::person);
    // Queues every file of the folder's tree. A tree that could not be read is thrown,
    // unless the folder download was canceled.
    QCoro::Task<void> downloadFolder(FileRootDto root, FileEntryDto folder);
    void cancelDownload(const FileEntryDto& entry);
    void cancelFolderDownload(const FileEntryDto& folder);
    // Keeps a completed copy in step with a rename in the browser; the new entry is the
    // host's answer to the rename.
    void moveCachedDownload(const FileEntryDto& oldEntry, const FileEntryDto& newEntry);
    // Makes a file just uploaded a completed copy, so that it opens without a download;
    // any failure leaves it to be downloaded when needed.
    QCoro::Task<void> cacheUploadedFile(FileRootDto root, FileEntryDto entry, UploadedFileCopy copy);
    // Once: cancels everything, waits for the running downloads to end and deletes the
    // session folder after the delay.
    QCoro::Task<void> closeDownloadManager();

Q_SIGNALS:
    void changed();

private:
    using TaskPtr = std::shared_ptr<DownloadTask>;

    TaskPtr taskFor(const FileEntryDto& entry) const;
    TaskPtr enqueue(const FileRootDto& root, const FileEntryDto& entry,
        const std::shared_ptr<DownloadBatch>& batch, std::shared_ptr<DownloadWaiter> waiter,
        DownloadOrigin origin);
    // The person now wants a copy that only a drag asked for: it is theirs from now on.
    void claimForPerson(const TaskPtr& task);
    QCoro::Task<void> recordDownloadQuietly(FileRootDto root, FileEntryDto entry);
    // A completed task whose copy has vanished counts as absent.
    static bool hasCopy(const DownloadTask& task);
    void pumpDownloads();
    QCoro::Task<void> runDownloadTask(TaskPtr task);
    QCoro::Task<void> downloadOnePass(TaskPtr task, QString attemptFolder);
    QCoro::Task<QString> ensureSessionFolder();
    QString newAttemptFolder(const QString& sessionFolder);
    bool dropFinishedBatches();
    void removeTaskIfCurrent(const TaskPtr& task);
    QCoro::Task<void> cancelAllDownloads();
    void setDownloadsBusy(bool busy);
    int currentLimit() const;

    std::shared_ptr<FileSource> m_source;
    std::shared_ptr<KeepAwake> m_keepAwake;
    DownloadManagerOptions m_options;
    QString m_sessionId;
    QHash<QString, TaskPtr> m_tasks;
    QHash<QString, std::shared_ptr<DownloadBatch>> m_batches;
    std::deque<TaskPtr> m_queue;
    struct RunningTask {
        TaskPtr task;
        CompletionSignal finished;
    };
    QHash<DownloadTask*, RunningTask> m_running;
    std::shared_ptr<DownloadSessionFolder> m_sessionFolder;
    std::optional<CompletionSignal> m_sessionFolderCreating;
    bool m_closed = false;
    bool m_busy = false;
};

} // namespace wendaro
