/*
 * Downloads files from a host into a session folder and keeps them as local copies. Requests
 * become tasks, held by entry key in m_tasks and waiting in m_queue; pumpDownloads starts as many
 * as currentLimit allows. Each runs as a coroutine in runDownloadTask, which makes passes with
 * downloadOnePass, settles the task and pumps again. Callers of ensureDownloaded share the task's
 * waiter, and a folder download ties its files together in a batch. Closing sets m_closed first,
 * then cancels, waits for the running tasks and schedules the folder's deletion.
 */
#include "transfers/downloads/download_manager.h"

#include "core/async/file_work.h"
#include "core/files/entry_key.h"
#include "core/logging/logger.h"
#include "transfers/api/remote_api_exception.h"
#include "transfers/clients/peer_http_error.h"
#include "transfers/downloads/download_limits.h"
#include "transfers/downloads/local_file_names.h"
#include "translations/locale_settings.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

namespace wendaro {

namespace {

const Logger kLog("DownloadCache");

// Thrown between chunks once the task was canceled.
struct DownloadCanceled { };

// Bytes gathered before they go to disk in one write.
constexpr qsizetype kWriteBatchBytes = 1 << 20;

// Id128 gives 32 hex digits without braces or dashes, which suits a folder name.
QString newHexId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The timer belongs to the application object, so it still fires when the manager is gone; the
// shared pointer keeps the folder object alive until then. A failed removal is only logged, as
// nobody is left to handle it.
void deleteSessionFolderLater(std::shared_ptr<DownloadSessionFolder> folder, std::chrono::milliseconds delay)
{
    QTimer::singleShot(delay, QCoreApplication::instance(), [folder = std::move(folder)]() mutable {
        runFileWork([folder = std::move(folder)] {
            try {
                folder->remove();
            } catch (const std::exception& error) {
                kLog.warning(QStringLiteral("Failed to delete download session directory"),
                    QString::fromLocal8Bit(error.what()));
            }
        });
    });
}

// Writes a stream of bytes into a new file; answers the number of bytes written.
QCoro::Task<qint64> writeStreamTo(ByteStream& bytes, QString path)
{
    // The stream is taken by reference, so the caller must keep it alive until this task has
    // ended.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw LocalFileError(("Cannot write " + path + ": " + file.errorString()).toStdString());
    }
    qint64 written = 0;
    while (true) {
        auto next = bytes.next();
        const std::optional<QByteArray> chunk = co_await next;
        if (!chunk) {
            break;
        }
        if (file.write(*chunk) != chunk->size()) {
            throw LocalFileError(("Cannot write " + path + ": " + file.errorString()).toStdString());
        }
        written += chunk->size();
    }
    // Writes are buffered here, so a full disk may show only at the flush.
    if (!file.flush()) {
        throw LocalFileError(("Cannot write " + path + ": " + file.errorString()).toStdString());
    }
    co_return written;
}

} // namespace

DownloadManager::DownloadManager(
    std::shared_ptr<FileSource> source, std::shared_ptr<KeepAwake> keepAwake, DownloadManagerOptions options)
    : m_source(std::move(source))
    , m_keepAwake(std::move(keepAwake))
    , m_options(options)
    , m_sessionId(newHexId())
{
}

// The hold is registered under this pointer, so it has to be given back before the object goes
// away.
DownloadManager::~DownloadManager()
{
    if (m_keepAwake) {
        m_keepAwake->setHeld(this, false);
    }
}

std::optional<QString> DownloadManager::sessionFolderPath() const
{
    if (!m_sessionFolder) {
        return std::nullopt;
    }
    return m_sessionFolder->path();
}

// A key holds one task whatever its version. A task for another version of the entry is answered
// as null, so callers treat the entry as not downloaded.
DownloadManager::TaskPtr DownloadManager::taskFor(const FileEntryDto& entry) const
{
    TaskPtr task = m_tasks.value(entryKey(entry));
    return task && isSameEntryVersion(task->entry, entry) ? task : TaskPtr();
}

// The status alone is not enough: the file may have been deleted from disk since, and then the
// entry has to be fetched again.
bool DownloadManager::hasCopy(const DownloadTask& task)
{
    return task.status == DownloadStatus::completed && task.localPath && QFileInfo(*task.localPath).isFile();
}

std::shared_ptr<const DownloadTask> DownloadManager::findDownloadTask(const FileEntryDto& entry) const
{
    return taskFor(entry);
}

std::shared_ptr<const DownloadBatch> DownloadManager::findDownloadBatch(const FileEntryDto& folder) const
{
    return m_batches.value(entryKey(folder));
}

// Answers null when nothing new was queued, which includes an entry that is already active or has
// its copy.
std::shared_ptr<const DownloadTask> DownloadManager::enqueueDownload(
    const FileRootDto& root, const FileEntryDto& entry, const std::shared_ptr<DownloadBatch>& batch)
{
    return enqueue(root, entry, batch, nullptr, DownloadOrigin::person);
}

// Turns a background download into one a person asked for. The flag is set only once, so asking
// again does not record the download a second time here.
void DownloadManager::claimForPerson(const TaskPtr& task)
{
    if (task->askedFor) {
        return;
    }
    task->askedFor = true;
    // One that is still running records itself when it completes.
    if (task->status == DownloadStatus::completed) {
        recordDownloadQuietly(task->root, task->entry);
    }
}

// Takes its arguments by value because claimForPerson does not wait for it, and references could
// dangle once it suspends. A failure is logged and goes no further, so it cannot spoil a finished
// download.
QCoro::Task<void> DownloadManager::recordDownloadQuietly(FileRootDto root, FileEntryDto entry)
{
    try {
        auto record = m_source->recordDownload(root, entry);
        co_await record;
    } catch (const std::exception& error) {
        kLog.fine(QStringLiteral("Download not recorded: ") + QString::fromLocal8Bit(error.what()));
    }
}

DownloadManager::TaskPtr DownloadManager::enqueue(const FileRootDto& root, const FileEntryDto& entry,
    const std::shared_ptr<DownloadBatch>& batch, std::shared_ptr<DownloadWaiter> waiter,
    DownloadOrigin origin)
{
    if (m_closed || entry.kind == FileEntryKind::directory) {
        return {};
    }
    const QString key = entryKey(entry);
    const TaskPtr existing = m_tasks.value(key);
    // The same version is already on its way or on disk, so no second task is made. The key is not
    // added to the batch either, so canceling the folder leaves a file alone that was requested
    // separately.
    if (existing && isSameEntryVersion(existing->entry, entry)
        && (existing->isActive() || hasCopy(*existing))) {
        if (origin == DownloadOrigin::person) {
            claimForPerson(existing);
        }
        return {};
    }
    // An older version still waiting would otherwise be fetched as well.
    if (existing && existing->status == DownloadStatus::queued) {
        existing->canceled = true;
        std::erase(m_queue, existing);
        if (existing->waiter) {
            // Whoever waits for the older version gets no path instead of waiting forever.
            existing->waiter->complete(std::nullopt);
        }
    }
    auto task = std::make_shared<DownloadTask>();
    task->root = root;
    task->entry = entry;
    task->totalBytes = entry.sizeBytes;
    task->askedFor = origin == DownloadOrigin::person;
    // Before the pump: the download may end before the pump returns.
    task->waiter = std::move(waiter);
    // Replaces whatever task the key held. An older version that is already downloading runs on
    // through m_running but can no longer be found by its key.
    m_tasks.insert(key, task);
    m_queue.push_back(task);
    if (batch) {
        batch->keys.insert(key);
    }
    Q_EMIT changed();
    pumpDownloads();
    return task;
}

// Answers the path of a local copy, downloading it if needed. A present copy is returned at once,
// an active task is joined through its waiter, and otherwise a new task is queued with a waiter of
// its own.
QCoro::Task<std::optional<QString>> DownloadManager::ensureDownloaded(
    FileRootDto root, FileEntryDto entry, DownloadOrigin origin)
{
    const TaskPtr task = taskFor(entry);
    if (task && origin == DownloadOrigin::person && (task->isActive() || hasCopy(*task))) {
        claimForPerson(task);
    }
    // Copies: co_return moves from a non-const lvalue, and the task and the waiter are shared.
    if (task && hasCopy(*task)) {
        const std::optional<QString> path = task->localPath;
        co_return path;
    }
    std::shared_ptr<DownloadWaiter> waiter;
    if (task && task->isActive()) {
        if (!task->waiter) {
            task->waiter = std::make_shared<DownloadWaiter>();
        }
        waiter = task->waiter;
    } else {
        waiter = std::make_shared<DownloadWaiter>();
        // Null here means that the manager is closed or the entry is a directory, so no download
        // will ever complete the waiter.
        if (!enqueue(root, entry, {}, waiter, origin)) {
            co_return std::nullopt;
        }
    }
    // The task may leave m_tasks while this is suspended, so the signal and the waiter are held
    // locally. The path stays empty when the download failed, was canceled or gave way to a newer
    // version.
    const CompletionSignal done = waiter->done;
    co_await done;
    const std::optional<QString> path = waiter->path;
    co_return path;
}

// Queued files count as well as running ones, so a large file lowers the limit before it has
// started.
int DownloadManager::currentLimit() const
{
    QList<std::optional<qint64>> sizes;
    for (const RunningTask& running : m_running) {
        sizes.append(running.task->entry.sizeBytes);
    }
    for (const TaskPtr& queued : m_queue) {
        sizes.append(queued->entry.sizeBytes);
    }
    return downloadLimit(m_options.thisIsDesktop, m_source->deviceType(), sizes);
}

// Starts queued tasks in order of arrival while there is room. It runs after each enqueue and each
// finished task, and does nothing once closed.
void DownloadManager::pumpDownloads()
{
    if (m_closed) {
        return;
    }
    // A falling limit stops no running download. With three running and a large file queued on a
    // phone, the limit drops from 3 to 2, so the next one starts only when a single download is
    // left.
    while (!m_queue.empty() && m_running.size() < currentLimit()) {
        TaskPtr task = m_queue.front();
        m_queue.pop_front();
        if (task->canceled) {
            continue;
        }
        // Inserted before the start because the coroutine runs at once up to its first suspension,
        // and at its end takes its own entry out of m_running.
        m_running.insert(task.get(), RunningTask { task, CompletionSignal {} });
        // Runs on by itself; closing waits for it through m_running.
        runDownloadTask(task);
    }
    setDownloadsBusy(!m_running.isEmpty());
}

// Creates the session folder on first use. The first caller does the work while others wait on the
// same signal, so parallel downloads do not create it twice.
QCoro::Task<QString> DownloadManager::ensureSessionFolder()
{
    while (!m_sessionFolder) {
        if (m_sessionFolderCreating) {
            const CompletionSignal creating = *m_sessionFolderCreating;
            co_await creating;
            if (!m_sessionFolder) {
                throw LocalFileError("The download session folder could not be created");
            }
            break;
        }
        const CompletionSignal creating;
        m_sessionFolderCreating = creating;
        std::exception_ptr failure;
        try {
            // The folder is created only after the session cleanup has ended, so the two do not
            // overlap.
            auto cleanup = downloadSessionsCleanupFinished();
            co_await cleanup;
            QFuture<std::shared_ptr<DownloadSessionFolder>> create
                = runFileWork([id = m_sessionId] { return DownloadSessionFolder::create(id); });
            m_sessionFolder = co_await create;
        } catch (...) {
            // Kept instead of thrown here, because the callers waiting on the signal must be woken
            // on failure too.
            failure = std::current_exception();
        }
        // Cleared before the signal completes, so that after a failure the next call starts a new
        // attempt instead of waiting on the finished one.
        m_sessionFolderCreating.reset();
        CompletionSignal(creating).complete();
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    co_return m_sessionFolder->path();
}

QString DownloadManager::newAttemptFolder(const QString& sessionFolder)
{
    const QString path = sessionFolder + QLatin1Char('/') + newHexId();
    // mkdir also fails when the folder already exists, so an attempt never shares a folder with
    // another.
    if (!QDir().mkdir(path)) {
        throw LocalFileError(("Cannot create " + path).toStdString());
    }
    return path;
}

// Takes one task from start to settled. Each turn of the loop is one pass, and only a rate limit
// leads to another; any other failure, a cancel or success ends the loop. The task's place in
// m_running is given up at the end in every case.
QCoro::Task<void> DownloadManager::runDownloadTask(TaskPtr task)
{
    task->status = DownloadStatus::downloading;
    task->cancelToken = std::make_shared<CancelToken>();
    Q_EMIT changed();

    bool canceled = false;
    // The message of the last failed pass, the host's or its connection's; empty for a failure
    // of this computer's own, whose detail stays in the log.
    QString failure;
    while (!task->canceled && task->status != DownloadStatus::completed) {
        bool rateLimited = false;
        // Each pass in a folder of its own, so that no pass meets what another left.
        std::optional<QString> attemptFolder;
        // Reads rateLimited by reference, so a handler has to set it before calling this. Rate
        // limits and cancels are not logged as failures.
        const auto passFailed = [&](const QString& detail, QString reason) {
            canceled = task->canceled || isCanceled(task->cancelToken);
            if (!rateLimited && !canceled) {
                kLog.info(QStringLiteral("Download failed: ") + detail);
            }
            failure = std::move(reason);
        };
        try {
            auto folder = ensureSessionFolder();
            const QString session = co_await folder;
            attemptFolder = newAttemptFolder(session);
            auto pass = downloadOnePass(task, *attemptFolder);
            co_await pass;
        } catch (const DownloadCanceled&) {
            canceled = true;
        } catch (const RemoteApiException& error) {
            // A canceled task is not retried, even if the host's answer was a rate limit.
            rateLimited = error.errorCode() == FileErrorCode::rateLimit && !task->canceled;
            passFailed(QString::fromUtf8(error.what()), error.message());
        } catch (const PeerHttpError& error) {
            // How the content stream fails once its answer has begun: a dropped connection or
            // a time-out.
            passFailed(QString::fromUtf8(error.what()), QString::fromUtf8(error.what()));
        } catch (const std::exception& error) {
            passFailed(QString::fromLocal8Bit(error.what()), {});
        }
        // A pass that did not complete leaves its folder empty.
        if (attemptFolder && task->status != DownloadStatus::completed) {
            // rmdir removes only an empty folder, so a file left inside would not be lost.
            QDir().rmdir(*attemptFolder);
        }
        if (!rateLimited) {
            break;
        }
        // The next pass fetches the file from its beginning, so progress starts from zero and the
        // final length check counts only that pass.
        task->receivedBytes = 0;
        Q_EMIT changed();
        const CancelTokenPtr token = task->cancelToken;
        // A token that is already canceled would not signal again, and the whole delay would be
        // waited out. Otherwise the wait ends at the delay or at the cancel, whichever comes
        // first.
        if (!token->isCanceled()) {
            auto retryDelay = qCoro(token.get(), &CancelToken::canceled, m_options.rateLimitRetryDelay);
            co_await retryDelay;
        }
    }
    // A cancel during the retry delay throws nothing, so it is picked up here. One that arrives
    // after completion does not undo the finished copy.
    canceled = canceled || (task->canceled && task->status != DownloadStatus::completed);

    if (task->status != DownloadStatus::completed) {
        task->cancelToken.reset();
        // A canceled task disappears from the table, while a failed one stays with its error text.
        // Being neither active nor completed, the failed one does not block a new request for the
        // entry.
        if (canceled) {
            removeTaskIfCurrent(task);
        } else {
            task->status = DownloadStatus::failed;
            task->error
                = failure.isEmpty() ? currentTranslations()->transfers().downloadInterrupted() : failure;
        }
        if (task->waiter) {
            task->waiter->complete(std::nullopt);
        }
    }
    // Taken out before pumping, so that the free slot counts. The signal completes last, so
    // cancelAllDownloads resumes only after this task has been settled and removed.
    const CompletionSignal finished = m_running.take(task.get()).finished;
    dropFinishedBatches();
    Q_EMIT changed();
    pumpDownloads();
    CompletionSignal(finished).complete();
}

// One attempt: chunks are gathered into batches, written to a ".part" file and renamed once the
// length is right. It marks the task completed only on full success; anything else leaves as an
// exception for runDownloadTask to sort out.
QCoro::Task<void> DownloadManager::downloadOnePass(TaskPtr task, QString attemptFolder)
{
    const QString target = attemptFolder + QLatin1Char('/') + safeLocalFileName(task->entry.name);
    const QString partPath = target + QStringLiteral(".part");
    // Written on the file-work pool, one batch at a time while the next one arrives; only
    // touched here once no write is in flight.
    auto part = std::make_shared<QFile>(partPath);
    // The ".part" file never outlives a pass that did not complete.
    struct PartCleanup {
        // The file is declared before the guard, so it still exists when the guard's destructor
        // runs.
        QFile& file;
        bool keep = false;
        ~PartCleanup()
        {
            if (!keep) {
                file.close();
                file.remove();
            }
        }
    } cleanup { *part };
    if (!part->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        throw LocalFileError(("Cannot write " + partPath + ": " + part->errorString()).toStdString());
    }
    // The chunks as they came, not joined into one buffer first: joining them cost more than
    // the writes themselves.
    const auto writeBatch = [part, partPath](QList<QByteArray> batch) {
        return runFileWork([part, partPath, batch = std::move(batch)] {
            for (const QByteArray& chunk : batch) {
                if (part->write(chunk) != chunk.size()) {
                    throw LocalFileError(
                        ("Cannot write " + partPath + ": " + part->errorString()).toStdString());
                }
            }
        });
    };

    // At most one write is in flight, which keeps chunks in order and bounds memory: while one
    // batch is written, the next one fills.
    std::optional<QFuture<void>> writing;
    std::exception_ptr failure;
    std::optional<qint64> expected;
    try {
        auto read
            = m_source->readContent(task->root, task->entry, FileContentPurpose::download, task->cancelToken);
        FileContentStream content = co_await read;
        // The length given with the answer wins over the size in the listing. If both are unknown,
        // the length check at the end is skipped.
        expected = content.length ? content.length : task->entry.sizeBytes;
        task->totalBytes = expected;

        ProgressThrottle throttle(m_options.progressInterval, nowMs());
        QList<QByteArray> batch;
        qsizetype batchBytes = 0;
        while (true) {
            auto next = content.chunks->next();
            std::optional<QByteArray> chunk = co_await next;
            if (task->canceled) {
                throw DownloadCanceled {};
            }
            if (chunk && !chunk->isEmpty()) {
                task->receivedBytes += chunk->size();
                batchBytes += chunk->size();
                batch.append(std::move(*chunk));
            }
            // With 64 KiB chunks, the 16th fills 1 MiB and starts a write. The end of the stream
            // writes whatever remains, so a 100-byte file goes out in a single batch then.
            if (batchBytes > 0 && (!chunk || batchBytes >= kWriteBatchBytes)) {
                if (writing) {
                    // Emptied before the wait: if the earlier write failed, the exception leaves
                    // from here and the same future is not awaited again below.
                    const QFuture<void> previous = std::exchange(writing, std::nullopt).value();
                    co_await previous;
                }
                writing = writeBatch(std::exchange(batch, QList<QByteArray>()));
                batchBytes = 0;
            }
            if (!chunk) {
                break;
            }
            if (throttle.isDue(nowMs())) {
                Q_EMIT changed();
            }
        }
    } catch (...) {
        // A catch block cannot contain co_await, so the exception is kept until the last write has
        // ended.
        failure = std::current_exception();
    }
    // The file is closed or removed only once its last write has ended.
    if (writing) {
        const QFuture<void> last = *writing;
        try {
            co_await last;
        } catch (...) {
            // The first failure is the one reported; a write error that follows it does not
            // replace it.
            failure = failure ? failure : std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!part->flush()) {
        throw LocalFileError(("Cannot write " + partPath + ": " + part->errorString()).toStdString());
    }
    part->close();
    // A stream can end early without an error: 900 bytes received of 1000 expected fails here, and
    // the guard removes the ".part" file.
    if (expected && task->receivedBytes != *expected) {
        throw LocalFileError("Download ended before completion");
    }
    // Renaming comes after the length check, so a file under its final name has passed it.
    if (!QFile::rename(partPath, target)) {
        throw LocalFileError(("Cannot rename " + partPath).toStdString());
    }
    cleanup.keep = true;

    // Status and path are set before the waiter completes, so that code resumed by it already
    // finds the copy.
    task->status = DownloadStatus::completed;
    task->totalBytes = expected ? *expected : task->receivedBytes;
    task->localPath = target;
    task->cancelToken.reset();
    if (task->waiter) {
        task->waiter->complete(target);
    }
    if (task->askedFor) {
        // Awaited here, so the task stays in m_running until the record is made and closing waits
        // for that too.
        auto record = recordDownloadQuietly(task->root, task->entry);
        co_await record;
    }
}

void DownloadManager::removeTaskIfCurrent(const TaskPtr& task)
{
    // The key may hold a newer task by now (a new version queued meanwhile): that one stays.
    const QString key = entryKey(task->entry);
    if (m_tasks.value(key) == task) {
        m_tasks.remove(key);
    }
}

// A batch goes once its listing has ended and none of its files is active; a file whose task is
// gone counts as inactive. The answer tells the caller whether there is a change to announce.
bool DownloadManager::dropFinishedBatches()
{
    bool dropped = false;
    for (auto it = m_batches.begin(); it != m_batches.end();) {
        const DownloadBatch& batch = **it;
        bool active = false;
        for (const QString& key : batch.keys) {
            const TaskPtr task = m_tasks.value(key);
            active = active || (task && task->isActive());
        }
        if (batch.done && !active) {
            it = m_batches.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    return dropped;
}

// A queued task has no coroutine yet, so it is settled here in full. A running one is only told to
// stop, and runDownloadTask removes it and completes its waiter. A completed one keeps its status
// and file.
void DownloadManager::cancelDownload(const FileEntryDto& entry)
{
    const TaskPtr task = taskFor(entry);
    if (!task) {
        return;
    }
    task->canceled = true;
    if (task->status == DownloadStatus::queued) {
        std::erase(m_queue, task);
        removeTaskIfCurrent(task);
        if (task->waiter) {
            task->waiter->complete(std::nullopt);
        }
        dropFinishedBatches();
        Q_EMIT changed();
    } else if (task->status == DownloadStatus::downloading && task->cancelToken) {
        task->cancelToken->cancel(QStringLiteral("Canceled"));
    }
}

void DownloadManager::cancelFolderDownload(const FileEntryDto& folder)
{
    // Taken out first, and held by the local pointer, because cancelDownload may prune m_batches
    // while the keys are still being walked.
    const std::shared_ptr<DownloadBatch> batch = m_batches.take(entryKey(folder));
    if (!batch) {
        return;
    }
    batch->cancelToken->cancel(QStringLiteral("Canceled"));
    for (const QString& key : batch->keys) {
        if (const TaskPtr task = m_tasks.value(key)) {
            cancelDownload(task->entry);
        }
    }
    Q_EMIT changed();
}

// Queues files while the tree is still being listed, so the first downloads need not wait for the
// whole listing. A folder that already has a batch is left as it is.
QCoro::Task<void> DownloadManager::downloadFolder(FileRootDto root, FileEntryDto folder)
{
    const QString key = entryKey(folder);
    if (m_closed || folder.kind != FileEntryKind::directory || m_batches.contains(key)) {
        co_return;
    }
    auto batch = std::make_shared<DownloadBatch>();
    m_batches.insert(key, batch);
    Q_EMIT changed();

    std::exception_ptr failure;
    try {
        auto open = m_source->tree(root, folder, batch->cancelToken);
        std::unique_ptr<FileEntryStream> tree = co_await open;
        while (!batch->cancelToken->isCanceled()) {
            auto next = tree->next();
            const std::optional<FileEntryDto> file = co_await next;
            if (!file) {
                break;
            }
            // Checked again because the cancel may have come while the next entry was awaited.
            if (!batch->cancelToken->isCanceled()) {
                enqueueDownload(root, *file, batch);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // Until this is set, the batch stays even if all files found so far have finished. A
        // folder with nothing left to download is dropped right here.
        batch->done = true;
        if (dropFinishedBatches()) {
            Q_EMIT changed();
        }
        co_return;
    }
    // After a cancel, the key may already belong to a newer batch for the same folder, which must
    // stay.
    if (m_batches.value(key) == batch) {
        m_batches.remove(key);
    }
    // An incomplete listing also cancels the files it had already queued; those that completed are
    // kept.
    for (const QString& fileKey : batch->keys) {
        const TaskPtr task = m_tasks.value(fileKey);
        if (task && task->isActive()) {
            cancelDownload(task->entry);
        }
    }
    Q_EMIT changed();
    // A listing that fails because it was canceled is no error to the caller.
    if (!batch->cancelToken->isCanceled()) {
        std::rethrow_exception(failure);
    }
}

// Keeps a finished copy usable when its entry changes name or place. The file stays in its attempt
// folder and only its file name follows. If renaming fails, the copy is kept under the name it
// has.
void DownloadManager::moveCachedDownload(const FileEntryDto& oldEntry, const FileEntryDto& newEntry)
{
    const QString oldKey = entryKey(oldEntry);
    const TaskPtr task = taskFor(oldEntry);
    if (!task || task->status != DownloadStatus::completed || !task->localPath) {
        return;
    }
    if (!QFileInfo(*task->localPath).isFile()) {
        m_tasks.remove(oldKey);
        Q_EMIT changed();
        return;
    }
    const QString current = *task->localPath;
    const QString folder = QFileInfo(current).path();
    const QString wanted = folder + QLatin1Char('/') + safeLocalFileName(newEntry.name);
    QString result = current;
    if (wanted != current) {
        const QString currentName = QFileInfo(current).fileName();
        const QString wantedName = QFileInfo(wanted).fileName();
        // Covers a change of case only, such as "Photo.JPG" to "photo.jpg". If the second rename
        // fails, the copy stays under the hidden name and the task points there.
        if (currentName.toLower() == wantedName.toLower()) {
            // Through a hidden name, so that case-insensitive file systems see a change.
            const QString hidden = folder + QStringLiteral("/.") + newHexId();
            if (QFile::rename(current, hidden)) {
                result = QFile::rename(hidden, wanted) ? wanted : hidden;
            }
        } else if (QFile::rename(current, wanted)) {
            result = wanted;
        }
    }
    // Removed before inserting, since the old and the new key may be equal.
    m_tasks.remove(oldKey);
    task->entry = newEntry;
    task->localPath = result;
    m_tasks.insert(entryKey(newEntry), task);
    Q_EMIT changed();
}

// Enters a file that was just uploaded as a completed download, so that opening it needs no
// transfer. This is a best effort: a failure is logged and the entry simply stays without a copy.
QCoro::Task<void> DownloadManager::cacheUploadedFile(
    FileRootDto root, FileEntryDto entry, UploadedFileCopy copy)
{
    if (m_closed || entry.kind == FileEntryKind::directory) {
        co_return;
    }
    const QString key = entryKey(entry);
    // An active task covers the entry whatever its version; a finished one does so only with the
    // same version and its file still on disk.
    const auto isCovered = [&] {
        const TaskPtr existing = m_tasks.value(key);
        return existing
            && (existing->isActive() || (isSameEntryVersion(existing->entry, entry) && hasCopy(*existing)));
    };
    if (isCovered()) {
        co_return;
    }
    std::optional<QString> target;
    try {
        auto folder = ensureSessionFolder();
        const QString session = co_await folder;
        target = newAttemptFolder(session) + QLatin1Char('/') + safeLocalFileName(entry.name);
        qint64 length = 0;
        if (copy.localPath && QFileInfo(*copy.localPath).isFile()) {
            QFuture<qint64> copying = runFileWork([from = *copy.localPath, to = *target] {
                if (!QFile::copy(from, to)) {
                    throw LocalFileError(("Cannot copy " + from).toStdString());
                }
                return QFileInfo(to).size();
            });
            length = co_await copying;
        } else {
            auto open = copy.openBytes();
            std::unique_ptr<ByteStream> bytes = co_await open;
            auto write = writeStreamTo(*bytes, *target);
            length = co_await write;
        }
        // A different length means that the copy is not what the entry describes, for example
        // because the local file changed meanwhile.
        if (entry.sizeBytes && length != *entry.sizeBytes) {
            throw LocalFileError("The uploaded copy differs in length");
        }
        // Copying suspends, so a download may have started or the manager closed in between.
        // Throwing uses the handler below to delete the copy.
        if (m_closed || isCovered()) {
            throw LocalFileError("The copy is no longer needed");
        }
        auto task = std::make_shared<DownloadTask>();
        task->root = root;
        task->entry = entry;
        task->status = DownloadStatus::completed;
        task->receivedBytes = length;
        task->totalBytes = length;
        task->localPath = target;
        m_tasks.insert(key, task);
        Q_EMIT changed();
    } catch (const std::exception& error) {
        kLog.fine(QStringLiteral("Uploaded file not kept: ") + QString::fromLocal8Bit(error.what()));
        if (target) {
            QFile::remove(*target);
        }
    }
}

// Queued tasks are settled at once, as no coroutine will do it for them. Running ones are told to
// stop and then awaited, so none of them is still writing when this returns.
QCoro::Task<void> DownloadManager::cancelAllDownloads()
{
    for (const std::shared_ptr<DownloadBatch>& batch : std::as_const(m_batches)) {
        batch->cancelToken->cancel(QStringLiteral("Browser closed"));
    }
    m_batches.clear();
    for (const TaskPtr& task : m_queue) {
        task->canceled = true;
        removeTaskIfCurrent(task);
        if (task->waiter) {
            task->waiter->complete(std::nullopt);
        }
    }
    m_queue.clear();
    // Taken first: a task waiting out a rate limit ends inside its token's cancel.
    const QList<RunningTask> running = m_running.values();
    for (const RunningTask& entry : running) {
        entry.task->canceled = true;
        if (entry.task->cancelToken) {
            entry.task->cancelToken->cancel(QStringLiteral("Browser closed"));
        }
    }
    Q_EMIT changed();
    for (const RunningTask& entry : running) {
        const CompletionSignal finished = entry.finished;
        co_await finished;
    }
}

QCoro::Task<void> DownloadManager::closeDownloadManager()
{
    if (m_closed) {
        co_return;
    }
    // Set before the first wait, so that nothing new is queued or started while the running
    // downloads wind down.
    m_closed = true;
    auto cancel = cancelAllDownloads();
    co_await cancel;
    if (m_sessionFolder) {
        // Moved out of the member, so sessionFolderPath answers nothing from now on, while the
        // files stay on disk until the delay has passed.
        deleteSessionFolderLater(std::exchange(m_sessionFolder, {}), m_options.sessionDeleteDelay);
    }
    setDownloadsBusy(false);
    Q_EMIT changed();
}

// Passes on only real changes, so the pump can call it every time it runs.
void DownloadManager::setDownloadsBusy(bool busy)
{
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    if (m_keepAwake) {
        m_keepAwake->setHeld(this, busy);
    }
}

} // namespace wendaro
