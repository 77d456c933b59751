/*
 * Sends a page's files to a receiver and keeps a status for each. A run, runUploadBatch, has the
 * receiver prepare a session, asks the user about name conflicts, then lets workers draw items
 * from one shared list. Runs may overlap: files added while others are active join their session.
 * Cancellation travels through shared state: m_cancelAllCount for the user, m_receiverCanceled for
 * the receiver and m_cancelTokens for transfers under way. After dispose, running coroutines keep
 * the queue alive, and the source files are released once the last run or transfer has ended.
 */
#include "transfers/uploads/upload_queue.h"

#include "core/clock/steady_now.h"
#include "core/json/json_value.h"
#include "transfers/api/remote_api_exception.h"
#include "transfers/uploads/upload_worker_count.h"
#include "translations/locale_settings.h"

#include <QDateTime>
#include <QSet>
#include <vector>

namespace wendaro {
namespace {

const QString kCanceledReason = QStringLiteral("Canceled");
const QString kCanceledByReceiverReason = QStringLiteral("Canceled by receiver");

QString interruptedText()
{
    return currentTranslations()->transfers().uploadInterrupted();
}

// A cancel the host answered, not one of our own aborts or a time-out that the mapping
// left under the same code.
bool hostCanceled(const RemoteApiException& error)
{
    return error.errorCode() == FileErrorCode::canceled
        && (error.failure() == PeerFailure::status || error.failure() == PeerFailure::none);
}

bool isTimeout(const RemoteApiException& error)
{
    return error.failure() == PeerFailure::connectTimeout || error.failure() == PeerFailure::sendTimeout
        || error.failure() == PeerFailure::receiveTimeout;
}

} // namespace

// The queued items of one run and the counter its workers share.
struct UploadQueue::RunWorkers {
    QList<UploadItemPtr> queued;
    QString sessionId;
    // Index of the next item to take. A worker tests and advances it with no co_await in between,
    // so two workers never get the same item.
    int next = 0;
    // The value of m_cancelAllCount when the run began; once the two differ, the user has
    // cancelled and the workers stop.
    int cancelAllCount = 0;
};

// Held by every run and every transfer: the source files of a page that went away are
// released only when the last of them has let go.
class UploadQueue::Working {
public:
    explicit Working(UploadQueue& queue)
        : m_queue(queue)
    {
        ++m_queue.m_working;
    }
    ~Working()
    {
        if (--m_queue.m_working == 0 && !m_queue.m_mounted)
            m_queue.releaseFiles();
    }
    Working(const Working&) = delete;
    Working& operator=(const Working&) = delete;

private:
    UploadQueue& m_queue;
};

UploadQueue::UploadQueue(UploadQueueTarget target, std::shared_ptr<UploadQueuePrompts> prompts,
    UploadQueueOptions options, QList<UploadSourceFilePtr> initialFiles)
    : m_target(std::move(target))
    , m_prompts(std::move(prompts))
    , m_options(std::move(options))
{
    for (const UploadSourceFilePtr& file : initialFiles)
        m_items.append(std::make_shared<UploadItem>(file));
    // m_items is the page's list, m_batch what the current run's totals count. They start equal
    // and part when an item is deleted or only some items are retried.
    m_batch = m_items;
}

UploadQueue::~UploadQueue() = default;

std::shared_ptr<UploadQueue> makeUploadQueue(UploadQueueTarget target,
    std::shared_ptr<UploadQueuePrompts> prompts, UploadQueueOptions options,
    QList<UploadSourceFilePtr> initialFiles)
{
    return std::make_shared<UploadQueue>(
        std::move(target), std::move(prompts), std::move(options), std::move(initialFiles));
}

bool UploadQueue::anyActive() const
{
    for (const UploadItemPtr& item : m_items)
        if (isActiveUploadStatus(item->status))
            return true;
    return false;
}

void UploadQueue::dispose()
{
    if (!m_mounted)
        return;
    // Nobody is left to answer "Cancel upload?" or to see the items: what still sends is
    // cut as the user's cancel would cut it, so no item is left active and the receiver
    // drops the session. Unmounted first, so that a page in its destructor is not redrawn.
    const bool sending = anyActive();
    m_mounted = false;
    if (sending)
        cancelAllUploads();
    // Switched off directly, because setBusy leaves keep-awake alone once m_mounted is false.
    if (m_options.keepAwake)
        m_options.keepAwake(false);
    // With runs or transfers still open, the last Working to be destroyed releases the files
    // instead.
    if (m_working == 0)
        releaseFiles();
}

void UploadQueue::releaseFiles()
{
    if (m_filesReleased)
        return;
    m_filesReleased = true;
    for (const UploadItemPtr& item : m_items) {
        UploadSourceFilePtr file = item->source;
        // The returned task is not awaited: QCoro tasks start at once and run on when their handle
        // is dropped, so this also works from a destructor.
        file->release();
    }
}

void UploadQueue::redraw()
{
    if (m_mounted)
        Q_EMIT changed();
}

qint64 UploadQueue::nowMs() const
{
    return m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

// Throttles progress updates. The wall clock of nowMs can jump when the system time is set, so it
// serves only for the start of a batch.
qint64 UploadQueue::steadyNowUs() const
{
    return m_options.steadyNowUs ? m_options.steadyNowUs() : qint64(steadyNow().count());
}

// Counts overlapping runs, so that keep-awake changes only at the edges: two runs take the count
// 0, 1, 2, 1, 0, and it is switched on at the first step and off at the last.
void UploadQueue::setBusy(bool starting)
{
    const int before = m_busyCount;
    m_busyCount += starting ? 1 : -1;
    // Once the page is gone its keep-awake is off for good: runs still ending leave it so.
    if (m_options.keepAwake && m_mounted && ((starting && before == 0) || (!starting && before == 1)))
        m_options.keepAwake(starting);
}

// Does nothing once the page is gone; dispose has already settled the items that were active then.
void UploadQueue::markAll(
    const QList<UploadItemPtr>& items, UploadItemStatus status, std::optional<QString> error)
{
    if (!m_mounted)
        return;
    for (const UploadItemPtr& item : items) {
        item->status = status;
        item->error = error;
    }
    redraw();
}

void UploadQueue::cancelSessionQuietly(const QString& sessionId)
{
    // Source and session are parameters, not captures: parameters are copied into the coroutine
    // frame, while the lambda object with its captures dies at the end of this statement, before
    // the call has finished. The queue itself is not held, so this may outlive it.
    [](std::shared_ptr<FileSource> source, QString session) -> QCoro::Task<void> {
        try {
            co_await source->cancelUpload(session);
        } catch (...) {
            // the session ends on the receiver's side either way
        }
    }(m_target.source, sessionId);
}

// Without a list the run covers all of m_items. Without a session id it opens a new session and
// restarts the batch; with one it joins that session and extends the batch.
QCoro::Task<void> UploadQueue::runUploadBatch(
    std::optional<QList<UploadItemPtr>> given, std::optional<QString> sessionId)
{
    const std::shared_ptr<UploadQueue> self = shared_from_this();
    // Declared after self and so destroyed before it: the destructor still finds a living queue
    // when it counts down and perhaps releases the files.
    const Working working(*this);
    const QList<UploadItemPtr> items = given.value_or(m_items);
    if (items.isEmpty() || !m_mounted)
        co_return;
    // Compared after each await below. If it was 0 here and the user cancels during the prepare,
    // the member is 1 and the run gives up.
    const int cancelAllCount = m_cancelAllCount;
    if (!sessionId) {
        m_batch = items;
        m_batchStartMs.reset();
        // A new session owes nothing to a cancellation of an earlier one; without this a
        // retry after the receiver cancelled would prepare and then send nothing.
        m_receiverCanceled = false;
    } else {
        // Joining files count towards the totals of the batch already under way; items it already
        // holds are not added twice.
        for (const UploadItemPtr& item : items)
            if (!m_batch.contains(item))
                m_batch.append(item);
    }
    for (const UploadItemPtr& item : items) {
        item->status = UploadItemStatus::preparing;
        item->error.reset();
        item->sentBytes = 0;
    }
    redraw();

    QList<UploadFileMetadataDto> metadata;
    for (const UploadItemPtr& item : items) {
        const UploadSourceFilePtr& file = item->source;
        metadata.append(UploadFileMetadataDto {
            file->id(), file->name(), file->size(), file->mimeType(), file->modifiedMs() });
    }
    QMap<QString, UploadConflictPolicy> policies;
    std::optional<PrepareUploadResponseDto> answer;
    // Asks the receiver again with the same metadata until it answers or a branch ends the run.
    // Only two failures lead to another round: a joined session that is no longer valid, and a
    // name conflict the user has settled.
    while (!answer) {
        std::optional<RemoteApiException> apiFailure;
        bool otherFailure = false;
        try {
            auto preparing = m_target.source->prepareUpload(
                m_target.root, m_target.targetPath, metadata, policies, sessionId);
            answer = co_await preparing;
        } catch (const RemoteApiException& error) {
            // Kept for after the try block, since settling a conflict needs co_await, which a
            // catch handler may not contain.
            apiFailure = error;
        } catch (...) {
            otherFailure = true;
        }
        // Tested before the answer or the error is looked at. cancelAllUploads has already marked
        // the items canceled, so nothing is marked here.
        if (cancelAllCount != m_cancelAllCount) {
            // Everything was cancelled while the receiver prepared: the session it may have
            // opened is not wanted.
            if (answer)
                cancelSessionQuietly(answer->sessionId);
            co_return;
        }
        if (answer) {
            // The receiver opened another session instead of extending the one asked for, so the
            // totals and the start time begin anew with these items.
            if (sessionId && answer->sessionId != *sessionId) {
                m_batch = items;
                m_batchStartMs.reset();
            }
            break;
        }
        if (otherFailure) {
            markAll(items, UploadItemStatus::failed, interruptedText());
            co_return;
        }
        const FileErrorCode code = apiFailure->errorCode();
        // The session to join has ended meanwhile: the files go into a new one. Clearing sessionId
        // also keeps this branch from being taken a second time.
        if (code == FileErrorCode::sessionInvalid && sessionId) {
            m_batch = items;
            m_batchStartMs.reset();
            sessionId.reset();
            continue;
        }
        if (code == FileErrorCode::canceled && sessionId) {
            // Also stops the workers of the run whose session this one tried to join, as they test
            // the same flag.
            m_receiverCanceled = true;
            markAll(items, UploadItemStatus::canceled, std::nullopt);
            co_return;
        }
        if (code == FileErrorCode::nameConflict && m_mounted) {
            auto resolving = resolveUploadConflicts(items, apiFailure->details());
            const std::optional<QMap<QString, UploadConflictPolicy>> chosen = co_await resolving;
            // Both a question left unanswered and a cancel during it end the run; no session was
            // opened, so there is none to cancel.
            if (!chosen || cancelAllCount != m_cancelAllCount) {
                markAll(items, UploadItemStatus::canceled, std::nullopt);
                co_return;
            }
            policies = *chosen;
            continue;
        }
        markAll(items, UploadItemStatus::failed, apiFailure->message());
        co_return;
    }

    // Remembered for addUploadFiles, which joins it while uploads are active, and for
    // cancelAllUploads, which ends it.
    m_sessionId = answer->sessionId;
    auto run = std::make_shared<RunWorkers>();
    run->sessionId = answer->sessionId;
    run->cancelAllCount = cancelAllCount;
    for (const UploadItemPtr& item : items) {
        // The answer is keyed by file id. A file missing from it fails alone, and the others are
        // still sent.
        const auto prepared = answer->files.constFind(item->source->id());
        if (prepared == answer->files.cend()) {
            item->status = UploadItemStatus::failed;
            item->error = currentTranslations()->transfers().notPrepared();
            continue;
        }
        item->status = UploadItemStatus::queued;
        item->token = prepared->token;
        item->targetName = prepared->targetName;
        run->queued.append(item);
    }
    redraw();
    // The clock starts with the first item that can be sent, not during the prepare. A run that
    // joined a session keeps the earlier start.
    if (!run->queued.isEmpty() && !m_batchStartMs)
        m_batchStartMs = nowMs();

    // Paired with setBusy(false) at the end; there is no return in between, or keep-awake would
    // stay on.
    setBusy(true);
    QList<qint64> queuedSizes;
    for (const UploadItemPtr& item : run->queued)
        queuedSizes.append(item->source->size());
    // The sizes above are those of this run alone, while the total covers the whole batch,
    // including files of a session it joined.
    qint64 runTotal = 0;
    for (const UploadItemPtr& item : m_batch)
        runTotal += item->source->size();
    const int workers = uploadWorkerCount(queuedSizes, runTotal, m_options.desktop);
    // QCoro tasks start when they are created, so the workers already run side by side after the
    // first loop; the second one only waits for them to end.
    std::vector<QCoro::Task<void>> running;
    for (int i = 0; i < workers; ++i)
        running.push_back(worker(run));
    for (QCoro::Task<void>& task : running)
        co_await task;

    // Workers that stop early leave items behind. With five queued and two taken when the receiver
    // cancels, the other three would stay queued and count as active for good, which blocks every
    // retry.
    if (m_receiverCanceled || cancelAllCount != m_cancelAllCount) {
        QList<UploadItemPtr> untaken;
        for (const UploadItemPtr& item : run->queued)
            if (item->status == UploadItemStatus::queued)
                untaken.append(item);
        markAll(untaken, UploadItemStatus::canceled, std::nullopt);
    }
    setBusy(false);
    redraw();
}

QCoro::Task<void> UploadQueue::worker(std::shared_ptr<RunWorkers> run)
{
    const std::shared_ptr<UploadQueue> self = shared_from_this();
    // Tested anew before each item, so a cancel or a closed page ends the worker after its current
    // transfer.
    while (run->next < run->queued.size() && m_mounted && !m_receiverCanceled
        && run->cancelAllCount == m_cancelAllCount) {
        const UploadItemPtr item = run->queued[run->next++];
        // Cut by the user while it waited: it is never sent.
        if (item->status != UploadItemStatus::queued)
            continue;
        auto step = uploadOneItem(item, run->sessionId);
        co_await step;
    }
}

void UploadQueue::onProgress(const UploadItemPtr& item, qint64 sent)
{
    if (!m_mounted)
        return;
    const qint64 size = item->source->size();
    const qint64 now = steadyNowUs();
    if (!progressUpdatePasses(item->lastProgressAtUs, now, sent, size))
        return;
    // Set only for updates that pass, so the throttle measures from the last one shown and not
    // from the last one received.
    item->lastProgressAtUs = now;
    // A count beyond the file's size is cut: 1200 sent of 1000 shows as 1000.
    item->sentBytes = std::clamp<qint64>(sent, 0, size);
    // All bytes are out but the receiver has not answered yet. The status test keeps a late report
    // from reviving an item that was canceled.
    if (sent >= size && item->status == UploadItemStatus::uploading)
        item->status = UploadItemStatus::saving;
    redraw();
}

QCoro::Task<void> UploadQueue::uploadOneItem(UploadItemPtr item, QString sessionId)
{
    const std::shared_ptr<UploadQueue> self = shared_from_this();
    const Working working(*this);
    if (!m_mounted)
        co_return;
    auto token = std::make_shared<CancelToken>();
    // Registered while the transfer runs, so that cancelAllUploads or another transfer that meets
    // a receiver's cancel can cut it.
    m_cancelTokens.append(token);
    item->status = UploadItemStatus::uploading;
    redraw();

    const UploadSourceFilePtr file = item->source;
    // The callback goes to the source, which may keep it; a weak pointer stops it from holding the
    // queue alive.
    const std::weak_ptr<UploadQueue> weak = self;
    UploadProgressCallback progress = [weak, item](qint64 sent, qint64) {
        if (const std::shared_ptr<UploadQueue> queue = weak.lock())
            queue->onProgress(item, sent);
    };
    std::optional<FileEntryDto> stored;
    std::optional<RemoteApiException> apiFailure;
    bool otherFailure = false;
    try {
        auto upload = m_target.source->uploadFile(sessionId, file->id(), item->token.value_or(QString()),
            file->mimeType().value_or(QStringLiteral("application/octet-stream")), file->size(),
            file->openRead(), progress, token);
        stored = co_await upload;
    } catch (const RemoteApiException& error) {
        apiFailure = error;
    } catch (...) {
        otherFailure = true;
    }
    m_cancelTokens.removeOne(token);

    // A stored file wins over a cancel that came in meanwhile: the token is not asked, and an item
    // already marked canceled becomes uploaded.
    if (stored) {
        if (m_target.onUploaded) {
            try {
                auto keeping = m_target.onUploaded(*stored, file);
                co_await keeping;
            } catch (...) {
                // the file is on the receiver all the same
            }
        }
        // Tested after the await on onUploaded, during which the page may have gone.
        if (m_mounted) {
            item->sentBytes = file->size();
            item->uploadedEntry = stored;
            item->targetName = stored->name;
            item->status = UploadItemStatus::uploaded;
            item->error.reset();
            redraw();
        }
        co_return;
    }
    if (!m_mounted)
        co_return;
    // Our own token decides first: whatever the transport made of the abort, what the user
    // or a receiver's cancel cut is canceled. A time-out stays a failure that can be retried.
    bool canceled = token->isCanceled();
    if (apiFailure && !canceled && !isTimeout(*apiFailure)) {
        // After a receiver's cancel the other transfers of its session may be refused as
        // sessionInvalid; that counts as the same cancel, while sessionInvalid on its own is a
        // failure.
        bool receiverCancel = hostCanceled(*apiFailure)
            || (m_receiverCanceled && apiFailure->errorCode() == FileErrorCode::sessionInvalid);
        // A host that cancels while the body goes out may only show as a closed connection.
        // Once the receiver is known to have cancelled, that is what it was; before, it is a
        // failure to retry: asking the session would spend one of the host's write tokens.
        if (!receiverCancel && apiFailure->failure() == PeerFailure::connection && m_receiverCanceled)
            receiverCancel = true;
        if (receiverCancel && !canceled) {
            canceled = true;
            m_receiverCanceled = true;
            // Walks a copy: a transfer that resumes on its cancel removes its token from
            // m_cancelTokens, which would disturb a loop over the list itself.
            const QList<CancelTokenPtr> others = m_cancelTokens;
            for (const CancelTokenPtr& other : others)
                other->cancel(kCanceledByReceiverReason);
        }
    }
    item->status = canceled ? UploadItemStatus::canceled : UploadItemStatus::failed;
    if (canceled)
        item->error.reset();
    else
        item->error = apiFailure && !otherFailure ? apiFailure->message() : interruptedText();
    redraw();
}

// Turns the receiver's conflict details into one policy per conflicting file. No value means do
// not go on: the question was dismissed, there are no prompts, or no listed id belongs to these
// items.
QCoro::Task<std::optional<QMap<QString, UploadConflictPolicy>>> UploadQueue::resolveUploadConflicts(
    QList<UploadItemPtr> items, JsonValue details)
{
    const std::shared_ptr<UploadQueue> self = shared_from_this();
    QSet<QString> ids;
    const JsonValue* conflicts = details.member(u"conflicts");
    if (conflicts && conflicts->isArray()) {
        for (const JsonValue& conflict : conflicts->toArray())
            if (const JsonValue* fileId = conflict.member(u"fileId"); fileId && fileId->isString())
                ids.insert(fileId->toString());
    } else {
        // Without a conflicts array it is unknown which files clash, so the question covers all of
        // them.
        for (const UploadItemPtr& item : items)
            ids.insert(item->source->id());
    }
    QList<UploadItemPtr> conflicted;
    QStringList names;
    for (const UploadItemPtr& item : items)
        if (ids.contains(item->source->id())) {
            conflicted.append(item);
            names.append(item->source->name());
        }
    if (conflicted.isEmpty() || !m_prompts)
        co_return std::nullopt;
    auto asking = m_prompts->askOverwrite(names.join(QLatin1Char('\n')));
    // Three answers: true replaces, false keeps both, none gives up. One answer applies to every
    // conflicting file.
    const std::optional<bool> replace = co_await asking;
    if (!replace)
        co_return std::nullopt;
    QMap<QString, UploadConflictPolicy> policies;
    for (const UploadItemPtr& item : conflicted)
        policies.insert(
            item->source->id(), *replace ? UploadConflictPolicy::replace : UploadConflictPolicy::keepBoth);
    co_return policies;
}

QCoro::Task<void> UploadQueue::addUploadFiles(QList<UploadSourceFilePtr> files)
{
    const std::shared_ptr<UploadQueue> self = shared_from_this();
    if (files.isEmpty())
        co_return;
    // No item will ever hold these files, so releaseFiles would not reach them; they are released
    // here.
    if (!m_mounted) {
        for (const UploadSourceFilePtr& file : files) {
            auto releasing = file->release();
            co_await releasing;
        }
        co_return;
    }
    // Joins the session only while something is active. With a.txt still uploading, an added b.txt
    // goes into the same session; after a.txt has ended, b.txt opens a new one.
    const std::optional<QString> sessionId = anyActive() ? m_sessionId : std::nullopt;
    if (!sessionId)
        m_receiverCanceled = false;
    QList<UploadItemPtr> added;
    for (const UploadSourceFilePtr& file : files)
        added.append(std::make_shared<UploadItem>(file));
    m_items.append(added);
    redraw();
    auto run = runUploadBatch(added, sessionId);
    co_await run;
}

QCoro::Task<void> UploadQueue::retryItem(UploadItemPtr item)
{
    const std::shared_ptr<UploadQueue> self = shared_from_this();
    // Refused while anything is active, because a run without a session id replaces the batch and
    // clears m_receiverCanceled under the transfers still going.
    if (item->status != UploadItemStatus::failed || anyActive())
        co_return;
    auto run = runUploadBatch(QList<UploadItemPtr> { item });
    co_await run;
}

QCoro::Task<void> UploadQueue::retryFailed()
{
    const std::shared_ptr<UploadQueue> self = shared_from_this();
    QList<UploadItemPtr> failed;
    for (const UploadItemPtr& item : m_items)
        if (item->status == UploadItemStatus::failed)
            failed.append(item);
    if (failed.isEmpty() || anyActive())
        co_return;
    // One run for all failed items, so they share one session and one question about conflicts.
    auto run = runUploadBatch(failed);
    co_await run;
}

QCoro::Task<bool> UploadQueue::confirmCancelUploads()
{
    const std::shared_ptr<UploadQueue> self = shared_from_this();
    if (!m_prompts || !anyActive())
        co_return false;
    // The question is about the uploads under way: once the last one has ended it is moot.
    const auto moot = std::make_shared<CancelToken>();
    // The token is the connection's context object, so the connection ends when the token is
    // destroyed. The lambda takes a raw pointer, because a shared one stored in the connection
    // would keep the token alive.
    connect(this, &UploadQueue::changed, moot.get(), [this, moot = moot.get()] {
        if (!anyActive())
            moot->cancel(QStringLiteral("Uploads ended"));
    });
    auto asking
        = m_prompts->confirm(currentTranslations()->transfers().confirmCancelUpload(), QString(), moot);
    const bool yes = co_await asking;
    if (!yes)
        co_return false;
    cancelAllUploads();
    co_return true;
}

void UploadQueue::cancelAllUploads()
{
    // Running workers stop taking items, and a prepare still in flight ends its run.
    ++m_cancelAllCount;
    // The counter is raised first, so a worker that resumes on its token's cancel stops instead of
    // taking the next item. The copy is needed as that transfer removes its token from the list.
    const QList<CancelTokenPtr> tokens = m_cancelTokens;
    for (const CancelTokenPtr& token : tokens)
        token->cancel(kCanceledReason);
    // Uploaded files stay as they are, and failed ones stay failed, which keeps them open to a
    // retry.
    for (const UploadItemPtr& item : m_items)
        if (item->status != UploadItemStatus::uploaded && item->status != UploadItemStatus::failed) {
            item->status = UploadItemStatus::canceled;
            item->error.reset();
        }
    redraw();
    if (m_sessionId)
        cancelSessionQuietly(*m_sessionId);
}

QCoro::Task<void> UploadQueue::deleteUploadedItem(
    UploadItemPtr item, std::optional<QString> permanentRetryToken)
{
    const std::shared_ptr<UploadQueue> self = shared_from_this();
    if (item->status != UploadItemStatus::uploaded || !item->uploadedEntry || !m_prompts)
        co_return;
    const FileEntryDto entry = *item->uploadedEntry;
    // Decides only the wording of the question: a retry token or a target without trash means the
    // file cannot be brought back.
    const bool permanent = permanentRetryToken || !m_target.deletesUseTrash;
    const std::shared_ptr<const Translations> texts = currentTranslations();
    auto asking = permanent ? m_prompts->confirm(
                      texts->browser().confirmDeletePermanently(), texts->common().cannotBeUndone(), {})
                            : m_prompts->confirm(texts->browser().confirmMoveToTrash(), entry.name, {});
    const bool yes = co_await asking;
    if (!yes)
        co_return;
    std::exception_ptr failure;
    std::optional<QString> retryToken;
    try {
        auto deleting = m_target.source->deleteItem(m_target.root, entry, permanentRetryToken);
        co_await deleting;
    } catch (const RemoteApiException& error) {
        failure = std::current_exception();
        // The host has no trash for this file but may send a token with which the delete can be
        // repeated for good.
        if (error.errorCode() == FileErrorCode::trashUnavailable)
            if (const JsonValue* token = error.details().member(u"permanentRetryToken");
                token && token->isString())
                retryToken = token->toString();
    } catch (...) {
        failure = std::current_exception();
        retryToken = m_prompts->localTrashRetryToken(failure);
        // Neither the host's answer nor a file error of this computer's source: not a
        // message for the user but a fault for the caller.
        if (!retryToken && !m_prompts->isLocalFileError(failure))
            std::rethrow_exception(failure);
    }
    if (!m_mounted)
        co_return;
    if (!failure) {
        // The run's summary still counts it: only the page's list lets it go.
        m_items.removeOne(item);
        redraw();
        // Off the list, the item is no longer reached by releaseFiles, so its file is released
        // here.
        UploadSourceFilePtr file = item->source;
        file->release();
        co_return;
    }
    if (retryToken) {
        // Asks again, now with the permanent wording, and deletes with the token only if the user
        // agrees to that too.
        auto again = deleteUploadedItem(item, retryToken);
        co_await again;
        co_return;
    }
    m_prompts->showError(failure);
}

QCoro::Task<void> UploadQueue::renameUploadedItem(UploadItemPtr item)
{
    const std::shared_ptr<UploadQueue> self = shared_from_this();
    if (item->status != UploadItemStatus::uploaded || !item->uploadedEntry || !m_prompts)
        co_return;
    const FileEntryDto entry = *item->uploadedEntry;
    const std::shared_ptr<const Translations> texts = currentTranslations();
    auto asking = m_prompts->promptText(texts->common().rename(), entry.name, texts->common().newName());
    const std::optional<QString> newName = co_await asking;
    // A dismissed prompt, an empty name and an unchanged name all leave the file alone, without a
    // request.
    if (!newName || newName->isEmpty() || *newName == entry.name)
        co_return;
    try {
        auto renaming = m_target.source->rename(m_target.root, entry, *newName);
        const FileEntryDto renamed = co_await renaming;
        if (m_mounted) {
            // The whole entry is replaced, so a later rename or delete addresses the file by what
            // the receiver returned and not by its old name.
            item->uploadedEntry = renamed;
            item->targetName = renamed.name;
            redraw();
        }
    } catch (...) {
        // A page gone meanwhile shows nothing, as for a failed delete.
        if (m_mounted)
            m_prompts->showError(std::current_exception());
    }
}

} // namespace wendaro
