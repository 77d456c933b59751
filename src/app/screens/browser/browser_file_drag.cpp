/*
 * Gets the files of a drag onto disk or held open, then runs the platform drag with their URLs.
 * beginDrag launches runDrag, which awaits prepareDrag; that starts one prepareOne per file and
 * collects the URLs. The coroutines of one drag share a Preparation, through which abandon()
 * cancels them, wakes those waiting for a download and lets go of held files. Once a drag is
 * ready, its release functions move to m_releases, and they are called when the drag ends. The
 * object can be destroyed at a suspension, so the coroutines check a QPointer to it after they
 * resume.
 */
#include "screens/browser/browser_file_drag.h"

#include "core/async/completion_signal.h"
#include "core/logging/failure_text.h"
#include "core/logging/logger.h"
#include "hosting/roots/shared_roots_access.h"
#include "screens/common/action_launcher.h"
#include "transfers/uploads/drag_session.h"

#include <exception>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <stdexcept>
#include <vector>

namespace wendaro {

namespace {

const Logger kLog("BrowserFileDragItem");

bool isFolder(const FileEntryDto& entry)
{
    return entry.kind == FileEntryKind::directory;
}

QCoro::Task<void> runPlatformDrag(std::unique_ptr<QMimeData> data, QObject* dragSource)
{
    // The drag owns its data; its parent is the tile, which outlives the drop.
    auto* drag = new QDrag(dragSource);
    drag->setMimeData(data.release());
    // exec() returns only when the drop has ended, so the task completes without suspending and
    // the caller may release the files straight after awaiting it.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    drag->deleteLater();
    co_return;
}

// Keeps access to one file open for as long as this coroutine is suspended in whileHeld. `ready`
// tells the holder that `path` or `failure` can be read; `released` comes back from the holder and
// lets whileHeld return, which ends the access. The results are shared pointers because both
// coroutines use them.
QCoro::Task<void> holdSharedRootFile(ProviderContainer& container, FileRootDto root, FileEntryDto entry,
    CompletionSignal ready, CompletionSignal released, std::shared_ptr<QString> path,
    std::shared_ptr<std::exception_ptr> failure)
{
    try {
        std::function<QCoro::Task<bool>(QStringList)> whileHeld
            = [ready, released, path](QStringList paths) mutable -> QCoro::Task<bool> {
            *path = paths.value(0);
            ready.complete();
            co_await released;
            co_return true;
        };
        auto access = withSharedRootsAccess<bool>(
            container, { SharedRootFile { root.id, entry.relativePath } }, std::move(whileHeld));
        co_await access;
    } catch (const std::exception& error) {
        // Once `ready` is completed the holder has already read `failure`, so a later error can
        // only be logged.
        if (ready.isCompleted()) {
            kLog.warning(
                QStringLiteral("Could not release file drag access"), QString::fromLocal8Bit(error.what()));
        } else {
            *failure = std::current_exception();
        }
    }
    // Reached with `ready` still open when access failed or ended without calling whileHeld. It
    // has to be completed here too, or the holder would wait forever; `failure` is set first
    // because the holder reads it on waking.
    if (!ready.isCompleted()) {
        if (!*failure) {
            *failure = std::make_exception_ptr(std::runtime_error("The file is not available"));
        }
        ready.complete();
    }
}

// Completes `settled` once the download has ended, failed included (the path stays none),
// unless something else did first.
QCoro::Task<void> settleWith(QCoro::Task<std::optional<QString>> download,
    std::shared_ptr<std::optional<QString>> path, CompletionSignal settled)
{
    try {
        *path = co_await download;
    } catch (...) {
        kLog.warning(
            QStringLiteral("Downloading a dragged file failed"), failureText(std::current_exception()));
    }
    // abandon() may have completed `settled` already. The download then runs on to here, and
    // writing `path` is still valid because it is shared.
    if (!settled.isCompleted()) {
        settled.complete();
    }
}

} // namespace

std::unique_ptr<QMimeData> fileDragMimeData(const QList<QUrl>& urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    data->setData(QString::fromLatin1(kLocalDragMimeType), QByteArrayLiteral("1"));
    return data;
}

// State of one drag being prepared, shared by prepareDrag and its prepareOne calls. It therefore
// outlives m_current, which a newer drag may replace while older coroutines are still finishing.
struct BrowserFileDrag::Preparation {
    // Set once by abandon() and not reset; prepareOne reads it after each wait.
    bool canceled = false;
    // One per file still being fetched; all complete when the drag is abandoned, so that no
    // file keeps it waiting.
    QList<CompletionSignal> waits;
    // Downloads this drag queued itself; the ones the user had started are left alone.
    QList<FileEntryDto> startedDownloads;
    // Ends the access to local files already held. Either abandon() calls these or prepareDrag
    // moves them to m_releases, so that each has one owner.
    QList<std::function<void()>> releases;
};

LocalDragFileHolder sharedRootsDragFileHolder(ProviderContainer& container)
{
    // The container is captured by reference and passed on to holdSharedRootFile, so it must
    // outlive this holder and the files held through it.
    return [&container](FileRootDto root, FileEntryDto entry) -> QCoro::Task<HeldDragFile> {
        const CompletionSignal ready;
        CompletionSignal released;
        auto path = std::make_shared<QString>();
        auto failure = std::make_shared<std::exception_ptr>();
        // Launched rather than awaited: holdSharedRootFile ends only after `released`, which is
        // completed by the function returned below, so awaiting it here would never finish.
        launchAction(nullptr, holdSharedRootFile(container, root, entry, ready, released, path, failure),
            { kLog, QStringLiteral("Holding a dragged file"), nullptr });
        co_await ready;
        if (*failure) {
            std::rethrow_exception(*failure);
        }
        // The check makes release() harmless to call twice; the second call finds the signal
        // completed.
        co_return HeldDragFile { *path, [released]() mutable {
                                    if (!released.isCompleted()) {
                                        released.complete();
                                    }
                                } };
    };
}

// m_downloads is read from m_deps because `deps` has been moved from by then. This relies on
// m_deps being declared before m_downloads in the class.
BrowserFileDrag::BrowserFileDrag(BrowserFileDragDeps deps, FileBrowserActionsHost& host, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_host(host)
    , m_downloads(m_deps.downloads)
{
    if (!m_deps.source || !m_deps.downloads) {
        throw std::invalid_argument("BrowserFileDrag needs a source and downloads");
    }
    if (!m_deps.startDrag) {
        m_deps.startDrag = runPlatformDrag;
    }
}

// Covers both stages: abandon() ends a drag still being prepared, releaseHeld() lets go of the
// files of one that was ready.
BrowserFileDrag::~BrowserFileDrag()
{
    if (m_current) {
        abandon(*m_current);
    }
    releaseHeld();
}

bool BrowserFileDrag::available() const
{
    return !m_deps.source->isLocal() || m_deps.holdLocalFile;
}

bool BrowserFileDrag::canDrag(const QString& key) const
{
    const std::optional<FileEntryDto> entry = m_host.findShownEntry(key);
    return entry && !isFolder(*entry) && available();
}

void BrowserFileDrag::beginDrag(const QString& key, QObject* dragSource)
{
    if (const std::optional<FileEntryDto> entry = m_host.findShownEntry(key)) {
        // Nothing to show: what cannot be dragged is logged where it failed.
        launchAction(this, runDrag(*entry, dragSource ? dragSource : this),
            { kLog, QStringLiteral("Dragging files out"), nullptr });
    }
}

// Affects only the preparation. Once prepareDrag has finished m_current is empty, so a drag
// already running is not touched.
void BrowserFileDrag::cancelDrag()
{
    if (m_current) {
        abandon(*m_current);
    }
}

// Can be called again for the same preparation: completed signals are skipped and both lists are
// left empty. prepareDrag relies on this when the dragged file fails, as it abandons there and
// once more at its end.
void BrowserFileDrag::abandon(Preparation& preparation)
{
    // Set before any signal is completed, so a prepareOne woken by it already sees the drag as
    // canceled.
    preparation.canceled = true;
    for (CompletionSignal& wait : preparation.waits) {
        if (!wait.isCompleted()) {
            wait.complete();
        }
    }
    if (m_downloads) {
        for (const FileEntryDto& entry : std::as_const(preparation.startedDownloads)) {
            const auto task = m_downloads->findDownloadTask(entry);
            // A download that has finished meanwhile is not active and keeps its file.
            if (task && task->isActive()) {
                m_downloads->cancelDownload(entry);
            }
        }
    }
    preparation.startedDownloads.clear();
    for (const auto& release : std::as_const(preparation.releases)) {
        release();
    }
    preparation.releases.clear();
}

void BrowserFileDrag::releaseHeld()
{
    // The list is emptied before the calls, so a release that led back here would find nothing to
    // release again.
    const QList<std::function<void()>> releases = std::exchange(m_releases, {});
    for (const auto& release : releases) {
        release();
    }
}

void BrowserFileDrag::setPreparing(bool preparing)
{
    if (m_preparing != preparing) {
        m_preparing = preparing;
        Q_EMIT changed();
    }
}

void BrowserFileDrag::setDragging(bool dragging)
{
    if (m_dragging != dragging) {
        m_dragging = dragging;
        Q_EMIT changed();
    }
}

// Makes one file ready and gives its URL. Errors derived from std::exception end as none rather
// than reaching prepareDrag, so one missing file does not stop the others.
QCoro::Task<std::optional<QUrl>> BrowserFileDrag::prepareOne(
    FileEntryDto entry, std::shared_ptr<Preparation> preparation)
{
    const QPointer<BrowserFileDrag> self(this);
    try {
        std::optional<FileRootDto> root;
        for (const FileRootDto& candidate : m_host.roots()) {
            if (candidate.id == entry.rootId) {
                root = candidate;
            }
        }
        if (!root) {
            throw std::runtime_error("The file's shared folder is gone");
        }
        if (m_deps.source->isLocal()) {
            if (!m_deps.holdLocalFile) {
                throw std::runtime_error("Files of this computer cannot be dragged here");
            }
            auto hold = m_deps.holdLocalFile(*root, entry);
            const HeldDragFile held = co_await hold;
            // abandon() has already gone through `releases`, so a hold that arrives after it would
            // be kept for good if it were not released here.
            if (!self || preparation->canceled) {
                held.release();
                co_return std::nullopt;
            }
            preparation->releases.append(held.release);
            co_return QUrl::fromLocalFile(held.path);
        }
        const auto task = m_downloads->findDownloadTask(entry);
        // The task may say completed although the file has since been moved or deleted, so the
        // disk is checked too; otherwise the file is fetched again.
        if (task && task->status == DownloadStatus::completed && task->localPath
            && QFileInfo(*task->localPath).isFile()) {
            co_return QUrl::fromLocalFile(*task->localPath);
        }
        // Must come before ensureDownloaded: afterwards the task could be active either way, and
        // abandon() could not tell this drag's download from one the user had started.
        if (!task || !task->isActive()) {
            preparation->startedDownloads.append(entry);
        }
        // A download the user started goes on after an abandoned drag: stop waiting for it.
        auto download = m_downloads->ensureDownloaded(*root, entry, DownloadOrigin::drag);
        auto path = std::make_shared<std::optional<QString>>();
        const CompletionSignal settled;
        // Registered before the wait so that abandon() can end it.
        preparation->waits.append(settled);
        // The download is moved into a coroutine of its own, so that this one can stop waiting
        // while the download goes on.
        launchAction(nullptr, settleWith(std::move(download), path, settled),
            { kLog, QStringLiteral("Waiting for a dragged file"), nullptr });
        co_await settled;
        // Checked before `path`: a signal completed by abandon() leaves the path empty, which is a
        // cancellation and not a failed download.
        if (!self || preparation->canceled) {
            co_return std::nullopt;
        }
        if (!*path) {
            throw std::runtime_error("The file could not be downloaded");
        }
        co_return QUrl::fromLocalFile(**path);
    } catch (const std::exception& error) {
        if (!preparation->canceled) {
            kLog.warning(
                QStringLiteral("Could not prepare a file drag"), QString::fromLocal8Bit(error.what()));
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<QUrl>>> BrowserFileDrag::prepareDrag(FileEntryDto dragged)
{
    if (isFolder(dragged)) {
        co_return std::nullopt;
    }
    if (m_current) {
        abandon(*m_current);
    }
    const QPointer<BrowserFileDrag> self(this);
    auto preparation = std::make_shared<Preparation>();
    m_current = preparation;
    setPreparing(true);

    QList<FileEntryDto> entries { dragged };
    if (m_host.selectionMode()) {
        // Taken before the toggle below, so an unselected dragged file is not in this list. With A
        // and C selected and B dragged, B becomes selected and the entries are B, A, C; with B
        // already selected the key check keeps it from appearing twice.
        QList<FileEntryDto> selected = m_host.selectedVisibleEntries();
        const QString draggedKey = entryKey(dragged);
        const bool draggedSelected = std::any_of(selected.begin(), selected.end(),
            [&draggedKey](const FileEntryDto& entry) { return entryKey(entry) == draggedKey; });
        if (!draggedSelected) {
            m_host.toggleSelection(dragged);
        }
        for (const FileEntryDto& entry : selected) {
            if (!isFolder(entry) && entryKey(entry) != draggedKey) {
                entries.append(entry);
            }
        }
    }

    // All at once: the download manager runs as many as it allows.
    std::vector<QCoro::Task<std::optional<QUrl>>> pending;
    pending.reserve(entries.size());
    for (const FileEntryDto& entry : entries) {
        // A QCoro task runs from its creation up to its first suspension, so this loop starts the
        // files side by side. The next loop only collects the results, in the order of `entries`.
        pending.push_back(prepareOne(entry, preparation));
    }
    QList<QUrl> urls;
    bool draggedReady = false;
    for (std::size_t index = 0; index < pending.size(); ++index) {
        const std::optional<QUrl> url = co_await pending[index];
        if (!self) {
            co_return std::nullopt;
        }
        // Index 0 is the dragged file. For B, A, C a failure of A still gives a drag of B and C,
        // while a failure of B ends it all.
        if (index == 0) {
            draggedReady = url.has_value();
            if (!draggedReady) {
                // Without the file that was dragged there is no drag: stop fetching the others.
                abandon(*preparation);
            }
        }
        if (url) {
            urls.append(*url);
        }
    }
    // If another drag began during the waits, m_current is that drag's, and its preparing state
    // must stay as it is.
    if (m_current == preparation) {
        m_current.reset();
        setPreparing(false);
    }
    if (!draggedReady || preparation->canceled) {
        abandon(*preparation);
        co_return std::nullopt;
    }
    // The previous files are let go first, since the assignment below would drop their release
    // functions without calling them.
    releaseHeld();
    m_releases = std::exchange(preparation->releases, {});
    co_return urls;
}

QCoro::Task<void> BrowserFileDrag::runDrag(FileEntryDto dragged, QObject* dragSource)
{
    const QPointer<BrowserFileDrag> self(this);
    auto prepare = prepareDrag(dragged);
    const std::optional<QList<QUrl>> urls = co_await prepare;
    if (!self || !urls || !m_host.isMounted()) {
        // The files may be ready although the page was unmounted meanwhile; their access must
        // still end.
        if (self) {
            releaseHeld();
        }
        co_return;
    }
    setDragging(true);
    auto drag = m_deps.startDrag(fileDragMimeData(*urls), dragSource ? dragSource : this);
    co_await drag;
    // The object may have been destroyed while the drag ran; its destructor has then released the
    // files.
    if (self) {
        setDragging(false);
        releaseHeld();
    }
}

} // namespace wendaro
