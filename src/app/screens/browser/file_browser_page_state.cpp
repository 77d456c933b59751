/*
 * Builds the page from its session and fills its stack of levels with listings fetched
 * asynchronously. Every listing goes through startRequest, which raises the request number and
 * cancels the previous token; after the wait, an answer is applied only if the page still exists,
 * is mounted and holds the latest number. Reloading replaces the current level in place, whereas
 * entering a folder pushes a new level only once its answer has arrived. While m_openingEntryKey
 * is set, both kinds of loading refuse to start. Download changes take a separate path, compared
 * by a compact summary to decide how fast the rows are refreshed.
 */
#include "screens/browser/file_browser_page_state.h"

#include "core/logging/failure_text.h"
#include "core/logging/logger.h"
#include "core/platform/keep_awake.h"
#include "core/settings/settings_notifier.h"
#include "screens/browser/file_browser_entry_model.h"
#include "screens/common/action_launcher.h"
#include "screens/common/close_route.h"
#include "transfers/api/remote_api_exception.h"
#include "transfers/downloads/download_manager.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <algorithm>
#include <stdexcept>

namespace wendaro {

namespace {

const Logger kLog("FileBrowserPage");

// Presents a root as a directory entry, so the roots level can be shown through the same entry
// model as a folder.
FileEntryDto rootEntry(const FileRootDto& root)
{
    return FileEntryDto(root.id, QString(), root.name, FileEntryKind::directory, QString(), std::nullopt,
        root.modifiedMs, std::nullopt);
}

QList<FileEntryDto> rootEntries(const QList<FileRootDto>& roots)
{
    QList<FileEntryDto> entries;
    entries.reserve(roots.size());
    for (const FileRootDto& root : roots)
        entries.append(rootEntry(root));
    return entries;
}

} // namespace

FileBrowserPageState::FileBrowserPageState(ProviderContainer& container, AppNavigator& navigator,
    SnackBarService& snackBar, FileBrowserPage page, QObject* parent)
    : QObject(parent)
    , m_navigator(&navigator)
    , m_snackBar(&snackBar)
    , m_container(container)
    , m_page(std::move(page))
    , m_downloadPacer([this] {
        // The pacer may fire after the route has closed, hence the check before the rows are
        // touched.
        if (isMounted())
            m_entryModel->refreshRowStates();
    })
    , m_levels(BrowserLocation {})
{
    m_downloads
        = std::make_shared<DownloadManager>(m_page.session.source, container.share(keepAwakeProvider));
    m_entryModel = new FileBrowserEntryModel(*this, this);
    m_actions = std::make_unique<FileBrowserPageActions>(*this, container);
    connect(m_downloads.get(), &DownloadManager::changed, this, &FileBrowserPageState::downloadsChanged);
    // Only the grid part of the settings is watched; this is what tells the views about a switch
    // made through setGridView.
    container.read(settingsProvider)
        .watchPart(
            this, [](const SettingsState& settings) { return settings.gridView; },
            [this](bool) { Q_EMIT gridViewChanged(); });
    m_filterDebounce.setSingleShot(true);
    m_filterDebounce.setInterval(kFilterDebounceMs);
    connect(&m_filterDebounce, &QTimer::timeout, this, &FileBrowserPageState::applyFilterText);

    m_roots = m_page.session.roots;
    m_canWrite = m_page.session.canWrite;
    m_deletesUseTrash = m_page.session.deletesUseTrash;
    BrowserLocation rootsLevel;
    rootsLevel.title = displayName();
    // The roots stay at the bottom of the stack even when the page starts inside a folder, so
    // there is a level to go back to.
    m_levels.replace(0, rootsLevel.withEntries(rootEntries(m_roots), false));

    std::optional<QString> initialRoot = m_page.initialRootId;
    // With a single root there is nothing to choose, so the page starts inside it unless the
    // caller named another.
    if (!initialRoot && m_roots.size() == 1)
        initialRoot = m_roots.first().id;
    const auto root = std::find_if(m_roots.cbegin(), m_roots.cend(),
        [&](const FileRootDto& candidate) { return initialRoot && candidate.id == *initialRoot; });
    // An id that matches no root, or no id at all, leaves the page on the roots level without a
    // request, since the session already brought those entries.
    if (root != m_roots.cend()) {
        BrowserLocation level;
        level.rootId = root->id;
        level.relativePath = m_page.initialRelativePath;
        const QStringList segments = m_page.initialRelativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // A start path of "a/b" gives the title "b"; an empty path gives the root's name.
        level.title = segments.isEmpty() ? root->name : segments.last();
        level.entriesGeneration = BrowserLocation::nextGeneration();
        m_levels.push(level);
        // Set before the first request exists, so that body() answers Loading rather than Empty
        // until the reload below runs.
        m_loading = true;
        // Deferred to the event loop, so the listing starts after construction has finished and
        // the mounted check sees the page as its creator left it.
        QTimer::singleShot(0, this, [this] {
            if (isMounted())
                reload();
        });
    }
    refreshVisible();
}

FileBrowserPageState::~FileBrowserPageState()
{
    dispose();
}

bool FileBrowserPageState::isMounted() const
{
    if (m_disposed)
        return false;
    // A state that was never placed in a route (tests drive it bare) counts as shown.
    return !qobject_cast<const AppRoute*>(parent()) || isRouteShown(this);
}

// Writes one byte per directory and two per file, in the order of the shown entries. A directory
// with a batch is "b"; a file whose task has status value 1 and a known size is "1s", and a file
// without a task is "--". Byte counts are left out on purpose: two equal results mean that at most
// the progress figures moved.
QByteArray FileBrowserPageState::downloadLook() const
{
    QByteArray look;
    for (const FileEntryDto& entry : m_entryModel->entries()) {
        if (entry.kind == FileEntryKind::directory) {
            look.append(m_downloads->findDownloadBatch(entry) ? 'b' : '-');
            continue;
        }
        const std::shared_ptr<const DownloadTask> task = m_downloads->findDownloadTask(entry);
        look.append(task ? char('0' + int(task->status)) : '-');
        // An unknown size turns the ring into a spinner; a known one fills it.
        look.append(task && task->totalBytes.value_or(0) > 0 ? 's' : '-');
    }
    return look;
}

void FileBrowserPageState::downloadsChanged()
{
    if (!isMounted())
        return;
    QByteArray look = downloadLook();
    // An unchanged look means only progress can have moved, which the pacer may hold back. A new
    // status, a task that appeared or a size that became known differs here and is shown at once.
    if (look == m_shownDownloadLook) {
        m_downloadPacer.offer();
        return;
    }
    m_shownDownloadLook = std::move(look);
    m_downloadPacer.showNow();
}

QString FileBrowserPageState::displayName() const
{
    return m_page.session.source->displayName();
}

bool FileBrowserPageState::isLocal() const
{
    return m_page.session.source->isLocal();
}

QStringList FileBrowserPageState::levelTitles() const
{
    return m_levels.titles();
}

// The order of the checks matters. Loading counts only while the level has no listing, so
// reloading a listed folder keeps its entries on screen, but an error hides even entries that are
// already there. Empty covers both a missing listing and one whose entries are all filtered out.
FileBrowserPageState::Body FileBrowserPageState::body() const
{
    const BrowserLocation& location = currentLocation();
    if (m_loading && !location.entries)
        return Body::Loading;
    if (m_listingError)
        return Body::Error;
    if (!location.entries || m_entryModel->entries().isEmpty())
        return Body::Empty;
    return Body::Entries;
}

QString FileBrowserPageState::errorText() const
{
    return m_listingError ? errorMessageFor(*m_listingError) : QString();
}

QString FileBrowserPageState::emptyText() const
{
    const auto texts = currentTranslations();
    // A filter is blamed first, since the folder itself may well hold entries that it hides.
    if (!m_filterText.isEmpty())
        return texts->browser().noMatches();
    if (atRootsLevel())
        return texts->browser().noSharedFolders();
    return texts->browser().folderEmpty();
}

QString FileBrowserPageState::truncatedNotice() const
{
    const BrowserLocation& location = currentLocation();
    if (!location.truncated)
        return {};
    // Counts the entries of the listing itself, not those left by the filter.
    return currentTranslations()->browser().listingTruncated(
        location.entries ? int(location.entries->size()) : 0);
}

QString FileBrowserPageState::filterHint() const
{
    const auto texts = currentTranslations();
    return currentLocation().truncated ? texts->browser().filterItems() : texts->browser().search();
}

QString FileBrowserPageState::errorMessageFor(const BrowserFailure& failure) const
{
    return listingErrorMessage(failure, displayName());
}

// Logs first, so a failure leaves a trace even when the page is no longer mounted and the snack
// bar is skipped.
void FileBrowserPageState::showErrorMessage(const std::exception_ptr& error)
{
    kLog.warning(QStringLiteral("A browser action failed"), failureText(error));
    showErrorMessage(BrowserFailure::from(error));
}

void FileBrowserPageState::showErrorMessage(const BrowserFailure& failure)
{
    if (isMounted() && m_snackBar)
        m_snackBar->showErrorSnackBar(failure.snackBarText());
}

void FileBrowserPageState::launch(QCoro::Task<void> task, const QString& action)
{
    // The task can outlast the page, so the condition for showing a failure holds a guarded
    // pointer instead of a bare this.
    const QPointer<FileBrowserPageState> self(this);
    launchAction(this, std::move(task),
        { kLog, action, m_snackBar, {}, [self] { return self && self->isMounted(); } });
}

void FileBrowserPageState::dropWriteRight()
{
    if (!m_canWrite)
        return;
    m_canWrite = false;
    Q_EMIT listingChanged();
}

FileRootDto FileBrowserPageState::findBrowserRoot(const QString& rootId) const
{
    for (const FileRootDto& root : m_roots) {
        if (root.id == rootId)
            return root;
    }
    throw std::invalid_argument("Shared folder not found: " + rootId.toStdString());
}

void FileBrowserPageState::setLoading(bool loading)
{
    m_loading = loading;
    Q_EMIT listingChanged();
}

// The number rises before the old token is canceled, so a listing that resumes because of the
// cancel already finds itself outdated. Callers work out their own number as the current one plus
// one just before calling: at 5 they remember 6, and this makes it 6.
CancelTokenPtr FileBrowserPageState::startRequest()
{
    ++m_listingRequestId;
    if (m_listingCancelToken)
        m_listingCancelToken->cancel();
    m_listingCancelToken = std::make_shared<CancelToken>();
    return m_listingCancelToken;
}

void FileBrowserPageState::reload()
{
    launch(loadDirectory(), QStringLiteral("Listing the folder"));
}

QCoro::Task<void> FileBrowserPageState::loadDirectory()
{
    // A reload during the opening of a folder would cancel that request through startRequest, so
    // it is dropped instead.
    if (m_openingEntryKey || m_disposed)
        co_return;
    const QPointer<FileBrowserPageState> self(this);
    // A copy, because the stack may change while the answer is awaited and the request must keep
    // describing the level it was made for.
    const BrowserLocation location = currentLocation();
    const int requestId = m_listingRequestId + 1;
    const CancelTokenPtr token = startRequest();
    m_loading = true;
    m_listingError.reset();
    Q_EMIT listingChanged();
    // The source may be dropped by the page while its answer is awaited.
    const std::shared_ptr<FileSource> source = m_page.session.source;
    std::exception_ptr failure;
    try {
        if (location.isRootsLevel()) {
            // This call takes no cancel token, so the request number alone keeps an outdated
            // answer from being applied.
            auto request = source->roots();
            FileRootsResult answer = co_await request;
            if (!self || !self->isMounted() || !self->isLatest(requestId))
                co_return;
            self->m_canWrite = answer.canWrite;
            self->m_deletesUseTrash = answer.deletesUseTrash;
            self->m_roots = answer.roots;
            self->replaceLevel(0, self->m_levels.roots().withEntries(rootEntries(answer.roots), false));
        } else {
            auto request = source->list(*location.rootId, location.relativePath, token);
            FileListDto answer = co_await request;
            if (!self || !self->isMounted() || !self->isLatest(requestId))
                co_return;
            // Built from the level as it is now rather than from the copy taken before the wait,
            // so what was stored on it meanwhile is kept.
            self->replaceLevel(self->m_levels.depth() - 1,
                self->currentLocation().withEntries(answer.entries, answer.truncated));
        }
    } catch (...) {
        // Kept for after the try block, where failures pass the same check as answers and an
        // outdated one cannot put its error on the page.
        failure = std::current_exception();
    }
    if (!self || !self->isMounted() || !self->isLatest(requestId))
        co_return;
    // A canceled request is not an error to show, but it still falls through to the end of loading
    // below.
    if (failure && !token->isCanceled()) {
        BrowserFailure known = BrowserFailure::from(failure);
        // A remote source that answers its roots request with unpaired has nothing left to browse,
        // so the page closes rather than showing an error. Inside a folder the same code is shown
        // as an ordinary listing error.
        if (location.isRootsLevel() && !source->isLocal() && known.kind == BrowserFailure::Kind::remote
            && known.code == FileErrorCode::unpaired) {
            self->closeBrowser();
            co_return;
        }
        self->m_listingError = std::move(known);
    }
    // Also publishes the new error or the new rights, as they share the listingChanged signal.
    self->setLoading(false);
}

QCoro::Task<void> FileBrowserPageState::enterFolder(
    FileRootDto root, QString relativePath, QString title, QString key)
{
    // A second folder opened while one is on its way is ignored, not queued.
    if (m_openingEntryKey || m_disposed)
        co_return;
    const QPointer<FileBrowserPageState> self(this);
    const int requestId = m_listingRequestId + 1;
    const CancelTokenPtr token = startRequest();
    // Taken before the wait and stored on the level being left, so that going back can restore the
    // place in its list.
    m_levels.keepScrollOffset(m_listOffset);
    // Marks the entry as opening for the views and holds off other loads until it is cleared.
    m_openingEntryKey = key;
    m_loading = true;
    m_listingError.reset();
    Q_EMIT listingChanged();
    m_entryModel->refreshRowStates();
    const std::shared_ptr<FileSource> source = m_page.session.source;
    std::exception_ptr failure;
    FileListDto answer;
    try {
        auto request = source->list(root.id, relativePath, token);
        answer = co_await request;
    } catch (...) {
        failure = std::current_exception();
    }
    // An outdated run leaves without touching the opening key or the loading flag, which by then
    // belong to whatever replaced it.
    if (!self || !self->isMounted() || !self->isLatest(requestId) || token->isCanceled())
        co_return;
    self->m_openingEntryKey.reset();
    self->m_loading = false;
    // Nothing was pushed yet, so after a failure the user stays in the old folder with its filter,
    // selection and entries, and the error appears as a snack bar instead of replacing the body.
    if (failure) {
        Q_EMIT self->listingChanged();
        self->m_entryModel->refreshRowStates();
        self->showErrorMessage(failure);
        co_return;
    }
    // The filter, selection and focused key refer to the folder being left, so they are cleared
    // before the new level goes on top.
    self->resetFilter();
    self->endSelectionMode();
    self->m_focusedKey.reset();
    BrowserLocation level;
    level.rootId = root.id;
    level.relativePath = relativePath;
    level.title = title;
    self->m_levels.push(level.withEntries(answer.entries, answer.truncated));
    self->levelChanged();
    // Waits for the next turn of the event loop so the views can take in the new level before
    // being told to move. Both offsets return to 0 together; otherwise the first scroll in the new
    // folder would be compared with, say, 900 from the old one and be taken for an upward move.
    QTimer::singleShot(0, self, [self] {
        if (self && self->isMounted()) {
            self->m_listOffset = 0;
            self->m_lastScrollOffset = 0;
            Q_EMIT self->listOffsetRequested(0);
        }
    });
}

} // namespace wendaro
