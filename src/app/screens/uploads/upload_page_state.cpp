/*
 * Turns presses, drops and the first frame into calls on the upload queue, and the queue's changes
 * into what the view shows. When the queue reports a change, refresh() syncs the list model, sums
 * the batch for the progress card, switches the drop region and emits changed(). The initial files
 * start from firstFrameShown(). Work that waits runs as coroutines through launchAction, and those
 * here that use the page after a wait check first that it still exists. Closing sets m_closing,
 * which turns away drops and a second close until the page closes or the person declines.
 */
#include "screens/uploads/upload_page_state.h"

#include "screens/common/action_launcher.h"
#include "screens/common/close_route.h"
#include "screens/uploads/upload_page_prompts.h"
#include "transfers/uploads/picked_upload_file.h"
#include "translations/locale_settings.h"

#include <QDateTime>
#include <QEvent>
#include <QPointer>

namespace wendaro {
namespace {

const Logger kLog(QStringLiteral("UploadPage"));

bool isFinished(UploadItemStatus status)
{
    return status == UploadItemStatus::uploaded || status == UploadItemStatus::failed
        || status == UploadItemStatus::canceled;
}

void releaseAll(const QList<UploadSourceFilePtr>& files)
{
    // The first argument is null, where the page's own actions pass the page, because the drop
    // callback also calls this once the page is gone.
    for (const UploadSourceFilePtr& file : files)
        launchAction(nullptr, file->release(), { kLog, QStringLiteral("Releasing a file"), nullptr });
}

} // namespace

// m_keepAwake is built from m_services, not from the moved parameter, so m_services must stay
// declared before it. The closing refresh() uses the queue, model, card and drop region and has to
// come after all four are made.
UploadPageState::UploadPageState(UploadPageServices services, UploadQueueTarget target,
    QList<UploadSourceFilePtr> initialFiles, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_target(std::move(target))
    , m_keepAwake(keepAwakeSwitch(m_services.keepAwake))
{
    m_queue = makeUploadQueue(m_target,
        std::make_shared<UploadPagePrompts>(
            this, m_services.navigator, m_services.snackBar, m_target.source && m_target.source->isLocal()),
        queueOptions(), std::move(initialFiles));
    m_model = new UploadItemListModel(m_target.root.id, m_target.targetPath, this);
    m_card = new TransferProgressCardState(this);
    connect(m_card, &TransferProgressCardState::cancelRequested, this, &UploadPageState::cancelUploads);
    connect(m_queue.get(), &UploadQueue::changed, this, &UploadPageState::refresh);

    m_dropRegion = makeFileDropRegion();
    m_dropRegion->setOverlayText(currentTranslations()->browser().addFilesToUpload());
    const QPointer<UploadPageState> self(this);
    // The region is held by a shared pointer and may outlive the page, so the callback holds a
    // guarded pointer instead of this and releases files that no page can take.
    m_dropRegion->setOnDrop([self](QList<UploadSourceFilePtr> files) {
        if (self)
            self->handleDroppedFiles(std::move(files));
        else
            releaseAll(files);
    });

    if (m_services.settings) {
        m_gridView = m_services.settings->state().gridView;
        // With settings present, this watch is what changes m_gridView after construction;
        // toggleView() only asks for the new value to be stored.
        m_services.settings->watchPart(
            this, [](const SettingsState& state) { return state.gridView; },
            [this](bool gridView) {
                m_gridView = gridView;
                Q_EMIT gridViewChanged();
            });
    }
    refresh();
}

UploadPageState::~UploadPageState()
{
    dispose();
}

UploadQueueOptions UploadPageState::queueOptions() const
{
    UploadQueueOptions options;
    options.keepAwake = m_keepAwake;
    options.nowMs = m_services.nowMs;
    options.desktop = m_services.desktop;
    return options;
}

bool UploadPageState::event(QEvent* event)
{
    // The page is gone for its flows as soon as its route closes, not only once the route
    // object is deleted later.
    if (event->type() == QEvent::ParentChange)
        if (auto* route = qobject_cast<AppRoute*>(parent()))
            connect(route, &AppRoute::closed, this, &UploadPageState::dispose, Qt::UniqueConnection);
    return QObject::event(event);
}

void UploadPageState::dispose()
{
    // The flag is set before the teardown, so shown() is already false while the region and the
    // queue are being disposed, and a further call does nothing.
    if (m_disposed)
        return;
    m_disposed = true;
    m_dropRegion->dispose();
    // The queue cuts what still sends, lets go of the page's keep-awake (the holds of
    // downloads and other pages are theirs) and releases the files once nothing reads them.
    m_queue->dispose();
}

bool UploadPageState::shown() const
{
    return !m_disposed && isRouteShown(this);
}

qint64 UploadPageState::nowMs() const
{
    return m_services.nowMs ? m_services.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

QString UploadPageState::sourceName() const
{
    return m_target.source ? m_target.source->displayName() : QString();
}

QStringList UploadPageState::targetSegments() const
{
    QStringList segments { m_target.root.name };
    // Empty parts are dropped: for the path "a//b/" the result is the root's name, "a" and "b",
    // and for an empty path just the root's name.
    for (const QString& segment : m_target.targetPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments.append(segment);
    return segments;
}

bool UploadPageState::addFilesEnabled() const
{
    // The first prepare step makes the session the added files join.
    return !(anyActive() && !m_queue->sessionId());
}

bool UploadPageState::dropEnabled() const
{
    return m_services.desktop && !m_closing && addFilesEnabled();
}

// Offered only when nothing is active; a single failed item is then enough, while canceled ones do
// not count.
bool UploadPageState::retryFailedShown() const
{
    if (anyActive())
        return false;
    for (const UploadItemPtr& item : m_queue->items())
        if (item->status == UploadItemStatus::failed)
            return true;
    return false;
}

// Activity wins over any outcome. Otherwise one item that is not uploaded decides: two uploaded
// and one failed give close, while three uploaded give done, as does an empty list.
UploadPageState::BottomAction UploadPageState::bottomAction() const
{
    if (anyActive())
        return BottomAction::cancel;
    for (const UploadItemPtr& item : m_queue->items())
        if (item->status != UploadItemStatus::uploaded)
            return BottomAction::close;
    return BottomAction::done;
}

QList<FileEntryDto> UploadPageState::uploadedEntries() const
{
    QList<FileEntryDto> entries;
    // An uploaded item without a stored entry is left out, so the list can be shorter than the
    // number of uploaded items.
    for (const UploadItemPtr& item : m_queue->items())
        if (item->status == UploadItemStatus::uploaded && item->uploadedEntry)
            entries.append(*item->uploadedEntry);
    return entries;
}

void UploadPageState::refresh()
{
    m_model->sync(m_queue->items(), anyActive());

    TransferSummary summary;
    summary.direction = TransferDirection::upload;
    summary.startedAtMs = m_queue->batchStartMs();
    // The list above shows all items, but the card counts only the current batch. For files of
    // 100, 50 and 30 bytes, the first uploaded with 100 sent, the second uploading with 20 sent
    // and the third not begun, it gets 180 bytes in total, 120 transferred, 3 files, 1 finished
    // and 1 active. Failed and canceled files count as finished too.
    for (const UploadItemPtr& item : m_queue->batch()) {
        summary.totalBytes += item->source->size();
        summary.transferredBytes += item->sentBytes;
        ++summary.fileCount;
        if (isFinished(item->status))
            ++summary.finishedCount;
        if (item->status == UploadItemStatus::uploading || item->status == UploadItemStatus::saving) {
            ++summary.activeCount;
            // The first sending item in batch order gives the name; later ones only raise the
            // count.
            if (summary.currentName.isEmpty())
                summary.currentName = item->targetName.value_or(item->source->name());
        }
    }
    summary.doneBytes = summary.transferredBytes;
    const std::optional<Device> peer = m_target.source ? m_target.source->peerDevice() : std::nullopt;
    m_card->update(sourceName(), peer ? peer->deviceType : m_services.thisDeviceType, summary, nowMs());

    m_dropRegion->setEnabled(dropEnabled());
    // Emitted last, so whoever reacts to it finds the model, the card and the drop region already
    // up to date.
    Q_EMIT changed();
}

void UploadPageState::firstFrameShown()
{
    // Repeated calls do nothing. A call while the page is not shown leaves the flag unset, so a
    // later one can still start the batch.
    if (m_firstFrameDone || !shown())
        return;
    m_firstFrameDone = true;
    refresh();
    launch(m_queue->runUploadBatch(), QStringLiteral("Uploading"));
}

void UploadPageState::close()
{
    launch(closeUploadPage(), QStringLiteral("Closing the upload page"));
}

void UploadPageState::launch(QCoro::Task<void> task, const QString& action)
{
    launchAction(this, std::move(task), { kLog, action, m_services.snackBar });
}

void UploadPageState::pressBottomAction()
{
    if (bottomAction() == BottomAction::cancel)
        cancelUploads();
    else
        close();
}

void UploadPageState::addFiles()
{
    if (addFilesEnabled())
        launch(addPickedFiles(), QStringLiteral("Adding files to upload"));
}

void UploadPageState::cancelUploads()
{
    // Goes past launch(), which takes only a void task, as this one yields whether the uploads
    // were canceled. That answer matters to closeUploadPage() but not here.
    launchAction(this, m_queue->confirmCancelUploads(),
        { kLog, QStringLiteral("Cancelling the uploads"), m_services.snackBar });
}

void UploadPageState::retryFailed()
{
    launch(m_queue->retryFailed(), QStringLiteral("Retrying the failed uploads"));
}

void UploadPageState::retryItem(int row)
{
    // The row is turned into its item right away, so the task stays with that file even if rows
    // shift while it runs. A row without an item starts nothing.
    if (const UploadItemPtr item = m_model->itemAt(row))
        launch(m_queue->retryItem(item), QStringLiteral("Retrying an upload"));
}

void UploadPageState::renameItem(int row)
{
    if (const UploadItemPtr item = m_model->itemAt(row))
        launch(m_queue->renameUploadedItem(item), QStringLiteral("Renaming an uploaded file"));
}

void UploadPageState::deleteItem(int row)
{
    if (const UploadItemPtr item = m_model->itemAt(row))
        launch(m_queue->deleteUploadedItem(item), QStringLiteral("Deleting an uploaded file"));
}

void UploadPageState::toggleView()
{
    const bool next = !m_gridView;
    // Without settings there is no watch to report the change back, so the view is switched here
    // and lasts only as long as the page.
    if (!m_services.settings) {
        m_gridView = next;
        Q_EMIT gridViewChanged();
        return;
    }
    // A failed write leaves the view as it was (logged); the next press tries again.
    launchAction(
        this, m_services.settings->setGridView(next), { kLog, QStringLiteral("Storing the view"), nullptr });
}

QCoro::Task<void> UploadPageState::closeUploadPage()
{
    if (m_closing)
        co_return;
    // Set before the first wait, so a second press during the question returns at once; the
    // refresh passes it on to the view and the drop region.
    m_closing = true;
    refresh();
    if (anyActive()) {
        const QPointer<UploadPageState> self(this);
        // The page may be destroyed while the question is open. The local copy keeps the queue
        // alive for the waiting task, and self tells whether members may still be touched.
        const std::shared_ptr<UploadQueue> queue = m_queue;
        auto asking = queue->confirmCancelUploads();
        const bool canceled = co_await asking;
        if (!self)
            co_return;
        // The person chose to go on uploading, so the page stays open and can be closed or dropped
        // on again.
        if (!canceled) {
            m_closing = false;
            refresh();
            co_return;
        }
    }
    // The route may have closed by other means during the wait, and then there is nothing left to
    // close. The entries are gathered only now, so files that finished during the question are
    // included.
    if (shown())
        closeRoute(this, QVariant::fromValue(uploadedEntries()));
}

QCoro::Task<void> UploadPageState::addPickedFiles()
{
    const std::shared_ptr<LocalFilesPicker> picker = m_services.picker;
    if (!picker)
        co_return;
    // Picker and queue are held in locals because both are used across waits that the page may not
    // survive. After the pick no member is touched, so self is tested just once.
    const QPointer<UploadPageState> self(this);
    const std::shared_ptr<UploadQueue> queue = m_queue;
    auto picking = picker->pickLocalFiles();
    const QList<PickedFilePtr> picked = co_await picking;
    if (!self || !self->shown() || picked.isEmpty())
        co_return;
    auto making = makePickedUploadFiles(picked);
    const QList<UploadSourceFilePtr> files = co_await making;
    // A queue whose page went away meanwhile releases them.
    auto adding = queue->addUploadFiles(files);
    co_await adding;
}

void UploadPageState::handleDroppedFiles(QList<UploadSourceFilePtr> files)
{
    // Tested again at the drop itself, because the region's enabled state dates from the last
    // refresh. The files are moved only on the accepting branch, so the list is still whole when a
    // refused drop is released below.
    if (shown() && !m_closing && m_services.desktop && (!anyActive() || m_queue->sessionId())) {
        launch(m_queue->addUploadFiles(std::move(files)), QStringLiteral("Adding dropped files to upload"));
        return;
    }
    releaseAll(files);
}

} // namespace wendaro
