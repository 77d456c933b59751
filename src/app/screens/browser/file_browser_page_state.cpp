#include "screens/browser/file_browser_page_state.h"

#include "core/files/entry_key.h"
#include "core/logging/failure_text.h"
#include "core/logging/logger.h"
#include "core/platform/keep_awake.h"
#include "core/settings/settings_notifier.h"
#include "screens/browser/file_browser_entry_model.h"
#include "screens/common/action_launcher.h"
#include "screens/common/close_route.h"
#include "screens/common/confirm_dialog.h"
#include "transfers/api/remote_api_exception.h"
#include "transfers/downloads/download_manager.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <algorithm>
#include <cmath>
#include <QCoro/QCoroTimer>
#include <QQuickItem>
#include <stdexcept>

namespace wendaro {

namespace {

const Logger kLog("FileBrowserPage");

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

// The close of the downloads outlives the page: the manager is kept until it has finished.
void closeDownloadsInBackground(std::shared_ptr<DownloadManager> downloads)
{
    auto closing = [](std::shared_ptr<DownloadManager> manager) -> QCoro::Task<void> {
        auto closed = manager->closeDownloadManager();
        co_await closed;
    }(std::move(downloads));
    launchAction(nullptr, std::move(closing), { kLog, QStringLiteral("Closing the downloads"), nullptr });
}

} // namespace

FileBrowserPageState::FileBrowserPageState(ProviderContainer& container, AppNavigator& navigator,
    SnackBarService& snackBar, FileBrowserPage page, QObject* parent)
    : QObject(parent)
    , m_navigator(&navigator)
    , m_snackBar(&snackBar)
    , m_container(container)
    , m_page(std::move(page))
{
    m_downloads
        = std::make_shared<DownloadManager>(m_page.session.source, container.share(keepAwakeProvider));
    m_entryModel = new FileBrowserEntryModel(*this, this);
    m_actions = std::make_unique<FileBrowserPageActions>(*this, container);
    connect(m_downloads.get(), &DownloadManager::changed, this, [this] {
        if (isMounted())
            m_entryModel->refreshRowStates();
    });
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
    m_stack.append(rootsLevel.withEntries(rootEntries(m_roots), false));

    std::optional<QString> initialRoot = m_page.initialRootId;
    if (!initialRoot && m_roots.size() == 1)
        initialRoot = m_roots.first().id;
    const auto root = std::find_if(m_roots.cbegin(), m_roots.cend(),
        [&](const FileRootDto& candidate) { return initialRoot && candidate.id == *initialRoot; });
    if (root != m_roots.cend()) {
        BrowserLocation level;
        level.rootId = root->id;
        level.relativePath = m_page.initialRelativePath;
        const QStringList segments = m_page.initialRelativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        level.title = segments.isEmpty() ? root->name : segments.last();
        level.entriesGeneration = BrowserLocation::nextGeneration();
        m_stack.append(level);
        m_loading = true;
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

void FileBrowserPageState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_listingCancelToken)
        m_listingCancelToken->cancel();
    m_filterDebounce.stop();
    disconnect(m_downloads.get(), nullptr, this, nullptr);
    closeDownloadsInBackground(m_downloads);
}

bool FileBrowserPageState::isMounted() const
{
    if (m_disposed)
        return false;
    // A state that was never placed in a route (tests drive it bare) counts as shown.
    return !qobject_cast<const AppRoute*>(parent()) || isRouteShown(this);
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
    QStringList titles;
    for (const BrowserLocation& level : m_stack)
        titles.append(level.title);
    return titles;
}

FileBrowserPageState::Body FileBrowserPageState::body() const
{
    const BrowserLocation& location = currentLocation();
    if (m_loading && !location.entries)
        return Body::Loading;
    if (m_listingError)
        return Body::Error;
    if (!location.entries || m_visible.isEmpty())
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

void FileBrowserPageState::showErrorMessage(const std::exception_ptr& error)
{
    kLog.warning(QStringLiteral("A browser action failed"), failureText(error));
    showErrorMessage(BrowserFailure::from(error));
}

void FileBrowserPageState::launch(QCoro::Task<void> task, const QString& action)
{
    const QPointer<FileBrowserPageState> self(this);
    launchAction(this, std::move(task),
        { kLog, action, m_snackBar, {}, [self] { return self && self->isMounted(); } });
}

void FileBrowserPageState::showErrorMessage(const BrowserFailure& failure)
{
    if (isMounted() && m_snackBar)
        m_snackBar->showErrorSnackBar(failure.snackBarText());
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
    if (m_openingEntryKey || m_disposed)
        co_return;
    const QPointer<FileBrowserPageState> self(this);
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
            auto request = source->roots();
            FileRootsResult answer = co_await request;
            if (!self || !self->isMounted() || !self->isLatest(requestId))
                co_return;
            self->m_canWrite = answer.canWrite;
            self->m_deletesUseTrash = answer.deletesUseTrash;
            self->m_roots = answer.roots;
            self->replaceLevel(0, self->m_stack.first().withEntries(rootEntries(answer.roots), false));
        } else {
            auto request = source->list(*location.rootId, location.relativePath, token);
            FileListDto answer = co_await request;
            if (!self || !self->isMounted() || !self->isLatest(requestId))
                co_return;
            self->replaceLevel(int(self->m_stack.size()) - 1,
                self->currentLocation().withEntries(answer.entries, answer.truncated));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isMounted() || !self->isLatest(requestId))
        co_return;
    if (failure && !token->isCanceled()) {
        BrowserFailure known = BrowserFailure::from(failure);
        if (location.isRootsLevel() && !source->isLocal() && known.kind == BrowserFailure::Kind::remote
            && known.code == FileErrorCode::unpaired) {
            self->closeBrowser();
            co_return;
        }
        self->m_listingError = std::move(known);
    }
    self->setLoading(false);
}

QCoro::Task<void> FileBrowserPageState::enterFolder(
    FileRootDto root, QString relativePath, QString title, QString key)
{
    if (m_openingEntryKey || m_disposed)
        co_return;
    const QPointer<FileBrowserPageState> self(this);
    const int requestId = m_listingRequestId + 1;
    const CancelTokenPtr token = startRequest();
    m_stack.last() = m_stack.last().withScrollOffset(m_listOffset);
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
    if (!self || !self->isMounted() || !self->isLatest(requestId) || token->isCanceled())
        co_return;
    self->m_openingEntryKey.reset();
    self->m_loading = false;
    if (failure) {
        Q_EMIT self->listingChanged();
        self->m_entryModel->refreshRowStates();
        self->showErrorMessage(failure);
        co_return;
    }
    self->resetFilter();
    self->endSelectionMode();
    self->m_focusedKey.reset();
    BrowserLocation level;
    level.rootId = root.id;
    level.relativePath = relativePath;
    level.title = title;
    self->m_stack.append(level.withEntries(answer.entries, answer.truncated));
    self->levelChanged();
    QTimer::singleShot(0, self, [self] {
        if (self && self->isMounted()) {
            self->m_listOffset = 0;
            self->m_lastScrollOffset = 0;
            Q_EMIT self->listOffsetRequested(0);
        }
    });
}

void FileBrowserPageState::replaceLevel(int index, BrowserLocation level)
{
    m_stack[index] = std::move(level);
    refreshVisible();
    Q_EMIT locationChanged();
}

void FileBrowserPageState::editLevelsAt(const std::optional<QString>& rootId, const QString& relativePath,
    const std::function<void(QList<FileEntryDto>&)>& edit)
{
    if (!rootId)
        return;
    for (int i = 0; i < m_stack.size(); ++i) {
        const BrowserLocation& level = m_stack.at(i);
        if (level.rootId != rootId || level.relativePath != relativePath || !level.entries)
            continue;
        QList<FileEntryDto> entries = *level.entries;
        edit(entries);
        replaceLevel(i, level.withEntries(std::move(entries), level.truncated));
    }
}

void FileBrowserPageState::replaceEntryAt(const std::optional<QString>& rootId, const QString& relativePath,
    const QString& key, const FileEntryDto& entry)
{
    editLevelsAt(rootId, relativePath, [&](QList<FileEntryDto>& entries) {
        for (FileEntryDto& shown : entries) {
            if (entryKey(shown) == key)
                shown = entry;
        }
    });
}

void FileBrowserPageState::appendEntryAt(
    const std::optional<QString>& rootId, const QString& relativePath, const FileEntryDto& entry)
{
    const QString key = entryKey(entry);
    editLevelsAt(rootId, relativePath, [&](QList<FileEntryDto>& entries) {
        // A listing that came first may hold it already.
        for (FileEntryDto& shown : entries) {
            if (entryKey(shown) == key) {
                shown = entry;
                return;
            }
        }
        entries.append(entry);
    });
}

void FileBrowserPageState::removeEntriesAt(
    const std::optional<QString>& rootId, const QString& relativePath, const QSet<QString>& keys)
{
    editLevelsAt(rootId, relativePath, [&](QList<FileEntryDto>& entries) {
        entries.removeIf([&](const FileEntryDto& shown) { return keys.contains(entryKey(shown)); });
    });
}

void FileBrowserPageState::levelChanged()
{
    refreshVisible();
    Q_EMIT locationChanged();
    Q_EMIT listingChanged();
    Q_EMIT selectionChanged();
    Q_EMIT breadcrumbEndRequested();
}

bool FileBrowserPageState::navigateBack()
{
    if (m_stack.size() < 2)
        return false;
    leaveLevelsAbove(int(m_stack.size()) - 2);
    return true;
}

void FileBrowserPageState::jumpToLevel(int index)
{
    if (index < 0 || index >= m_stack.size() - 1)
        return;
    m_stack.last() = m_stack.last().withScrollOffset(m_listOffset);
    leaveLevelsAbove(index);
}

void FileBrowserPageState::leaveLevelsAbove(int index)
{
    // A new number, so that a listing still running for a level being left is ignored.
    startRequest();
    m_openingEntryKey.reset();
    resetFilter();
    endSelectionMode();
    m_focusedKey.reset();
    while (m_stack.size() > index + 1)
        m_stack.removeLast();
    m_listingError.reset();
    m_loading = false;
    levelChanged();
    const QPointer<FileBrowserPageState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isMounted())
            return;
        const double offset = self->currentLocation().scrollOffset;
        self->m_listOffset = offset;
        self->m_lastScrollOffset = offset;
        self->setBarsVisible(true);
        Q_EMIT self->listOffsetRequested(offset);
    });
}

void FileBrowserPageState::handleBackRequest()
{
    if (m_allowPop || m_closing)
        return;
    if (m_selectionMode) {
        clearSelection();
    } else if (m_filterVisible) {
        closeFilter();
    } else if (m_stack.size() < 2) {
        requestClose();
    } else {
        navigateBack();
    }
}

void FileBrowserPageState::requestClose()
{
    launch(requestCloseBrowser(), QStringLiteral("Closing the browser"));
}

QCoro::Task<void> FileBrowserPageState::requestCloseBrowser()
{
    if (m_closing || m_disposed)
        co_return;
    m_closing = true;
    Q_EMIT closingChanged();
    if (!m_container.read(settingsProvider).state().confirmFileBrowserClose || !m_navigator) {
        closeBrowser();
        co_return;
    }
    const QPointer<FileBrowserPageState> self(this);
    const auto texts = currentTranslations();
    auto asked = showConfirmDialog(*m_navigator, texts->browser().confirmCloseBrowser(),
        isLocal() ? QString() : texts->browser().downloadsAreTemporary());
    const std::optional<bool> answer = co_await asked;
    if (!self || !self->isMounted())
        co_return;
    if (answer == true) {
        self->closeBrowser();
        co_return;
    }
    self->m_closing = false;
    Q_EMIT self->closingChanged();
}

void FileBrowserPageState::closeBrowser()
{
    const bool wasClosing = m_closing;
    m_closing = true;
    if (!wasClosing)
        Q_EMIT closingChanged();
    if (m_listingCancelToken)
        m_listingCancelToken->cancel();
    if (!m_disposed)
        closeDownloadsInBackground(m_downloads);
    if (!isMounted())
        return;
    m_allowPop = true;
    const QPointer<FileBrowserPageState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isMounted())
            closeRoute(self, QVariant());
    });
}

// Entries

void FileBrowserPageState::refreshVisible()
{
    const BrowserLocation& location = currentLocation();
    const VisibleInputs inputs { location.entriesGeneration, m_appliedFilterText, m_sortField,
        m_sortAscending };
    if (m_visibleInputs == inputs)
        return;
    m_visibleInputs = inputs;
    m_visible = location.entries
        ? filterAndSortEntries(*location.entries, m_appliedFilterText, m_sortField, m_sortAscending)
        : QList<FileEntryDto>();
    m_entryModel->setEntries(m_visible);
    Q_EMIT listingChanged();
}

const QList<FileEntryDto>& FileBrowserPageState::visibleEntries()
{
    refreshVisible();
    return m_visible;
}

int FileBrowserPageState::visibleCount()
{
    return int(visibleEntries().size());
}

QList<FileEntryDto> FileBrowserPageState::selectedEntries()
{
    QList<FileEntryDto> selected;
    for (const FileEntryDto& entry : visibleEntries()) {
        if (m_selectedKeys.contains(entryKey(entry)))
            selected.append(entry);
    }
    return selected;
}

std::optional<FileEntryDto> FileBrowserPageState::visibleEntry(const QString& key)
{
    const int index = indexOfKey(key);
    if (index < 0)
        return std::nullopt;
    return m_visible.at(index);
}

int FileBrowserPageState::indexOfKey(const QString& key)
{
    const QList<FileEntryDto>& visible = visibleEntries();
    for (qsizetype i = 0; i < visible.size(); ++i) {
        if (entryKey(visible.at(i)) == key)
            return int(i);
    }
    return -1;
}

void FileBrowserPageState::openEntry(const QString& key)
{
    const std::optional<FileEntryDto> entry = visibleEntry(key);
    if (!entry)
        return;
    if (m_selectionMode) {
        toggleEntrySelection(key);
        return;
    }
    if (entry->kind == FileEntryKind::directory) {
        if (m_openingEntryKey)
            return;
        FileRootDto root;
        try {
            root = findBrowserRoot(entry->rootId);
        } catch (...) {
            showErrorMessage(std::current_exception());
            return;
        }
        launch(atRootsLevel() ? enterFolder(root, QString(), root.name, key)
                              : enterFolder(root, entry->relativePath, entry->name, key),
            QStringLiteral("Opening a folder"));
        return;
    }
    Q_EMIT fileActivated(key);
}

void FileBrowserPageState::longPressEntry(const QString& key)
{
    if (indexOfKey(key) >= 0)
        enterSelectionMode(key);
}

void FileBrowserPageState::cancelEntryDownload(const QString& key)
{
    const std::optional<FileEntryDto> entry = visibleEntry(key);
    if (!entry)
        return;
    if (entry->kind == FileEntryKind::directory)
        m_downloads->cancelFolderDownload(*entry);
    else
        m_downloads->cancelDownload(*entry);
}

// Sort

void FileBrowserPageState::chooseSort(int field)
{
    if (field < int(BrowserSortField::name) || field > int(BrowserSortField::type))
        return;
    const auto chosen = BrowserSortField(field);
    setSort(chosen, chosen == m_sortField ? !m_sortAscending : true);
}

QStringList FileBrowserPageState::sortLabels() const
{
    const auto texts = currentTranslations();
    QStringList labels { texts->browser().sortName(), texts->browser().sortDate(),
        texts->browser().sortSize(), texts->browser().sortType() };
    labels[int(m_sortField)] += m_sortAscending ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193");
    return labels;
}

void FileBrowserPageState::setSort(BrowserSortField field, bool ascending)
{
    m_sortField = field;
    m_sortAscending = ascending;
    refreshVisible();
    Q_EMIT sortChanged();
}

// Filter

void FileBrowserPageState::setFilterText(const QString& text)
{
    if (text == m_filterText)
        return;
    m_filterText = text;
    Q_EMIT filterChanged();
    m_filterDebounce.start();
}

void FileBrowserPageState::applyFilterText()
{
    m_appliedFilterText = m_filterText;
    refreshVisible();
    Q_EMIT listingChanged();
}

void FileBrowserPageState::openFilter(const QString& firstCharacter)
{
    if (m_filterVisible) {
        Q_EMIT filterFocusRequested();
        return;
    }
    endSelectionMode();
    m_filterVisible = true;
    if (!firstCharacter.isEmpty()) {
        m_filterText = firstCharacter;
        m_filterDebounce.start();
    }
    Q_EMIT filterChanged();
    const QPointer<FileBrowserPageState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_filterVisible)
            Q_EMIT self->filterFocusRequested();
    });
}

void FileBrowserPageState::closeFilter()
{
    if (!m_filterVisible && m_filterText.isEmpty())
        return;
    resetFilter();
    applyFilterText();
    Q_EMIT pageFocusRequested();
}

void FileBrowserPageState::resetFilter()
{
    m_filterDebounce.stop();
    const bool changed = m_filterVisible || !m_filterText.isEmpty() || !m_appliedFilterText.isEmpty();
    m_filterText.clear();
    m_appliedFilterText.clear();
    m_filterVisible = false;
    if (changed)
        Q_EMIT filterChanged();
}

// Selection

int FileBrowserPageState::selectedCount()
{
    return int(selectedEntries().size());
}

void FileBrowserPageState::endSelectionMode()
{
    if (!m_selectionMode && m_selectedKeys.isEmpty() && !m_anchorKey)
        return;
    m_selectionMode = false;
    m_selectedKeys.clear();
    m_anchorKey.reset();
    m_lastScrollOffset = m_listOffset;
    setBarsVisible(true);
    Q_EMIT selectionChanged();
    m_entryModel->refreshRowStates();
}

void FileBrowserPageState::toggleEntrySelection(const QString& key)
{
    if (m_selectedKeys.contains(key)) {
        m_selectedKeys.remove(key);
        if (m_anchorKey == key) {
            m_anchorKey.reset();
            for (const FileEntryDto& entry : visibleEntries()) {
                if (m_selectedKeys.contains(entryKey(entry))) {
                    m_anchorKey = entryKey(entry);
                    break;
                }
            }
            if (!m_anchorKey && !m_selectedKeys.isEmpty())
                m_anchorKey = *m_selectedKeys.cbegin();
        }
        if (m_selectedKeys.isEmpty()) {
            endSelectionMode();
            return;
        }
    } else {
        m_selectedKeys.insert(key);
        m_anchorKey = key;
        if (!m_selectionMode) {
            m_selectionMode = true;
            setBarsVisible(false);
        }
    }
    Q_EMIT selectionChanged();
    m_entryModel->refreshRowStates();
}

void FileBrowserPageState::enterSelectionMode(const QString& key)
{
    m_selectionMode = true;
    setBarsVisible(false);
    m_selectedKeys.clear();
    m_anchorKey.reset();
    if (!key.isEmpty()) {
        m_selectedKeys.insert(key);
        m_anchorKey = key;
    }
    Q_EMIT selectionChanged();
    m_entryModel->refreshRowStates();
}

void FileBrowserPageState::clearSelection()
{
    if (!m_selectionMode && m_selectedKeys.isEmpty())
        return;
    endSelectionMode();
}

void FileBrowserPageState::selectAllVisible()
{
    const QList<FileEntryDto>& visible = visibleEntries();
    if (visible.isEmpty())
        return;
    m_selectedKeys.clear();
    for (const FileEntryDto& entry : visible)
        m_selectedKeys.insert(entryKey(entry));
    m_selectionMode = true;
    setBarsVisible(false);
    if (!m_anchorKey)
        m_anchorKey = m_focusedKey ? *m_focusedKey : entryKey(visible.first());
    Q_EMIT selectionChanged();
    m_entryModel->refreshRowStates();
}

void FileBrowserPageState::invertSelection()
{
    QSet<QString> inverted;
    for (const FileEntryDto& entry : visibleEntries()) {
        const QString key = entryKey(entry);
        if (!m_selectedKeys.contains(key))
            inverted.insert(key);
    }
    if (inverted.isEmpty()) {
        endSelectionMode();
        return;
    }
    m_selectedKeys = inverted;
    Q_EMIT selectionChanged();
    m_entryModel->refreshRowStates();
}

bool FileBrowserPageState::selectAllEnabled()
{
    return selectedCount() < visibleCount();
}

// Keyboard

bool FileBrowserPageState::handleKey(
    int key, int modifiers, const QString& text, bool autoRepeat, bool pageHasFocus)
{
    const bool control = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const bool alt = modifiers & Qt::AltModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (key == Qt::Key_Back) {
        handleBackRequest();
        return true;
    }
    if (!control && !alt) {
        if (key == Qt::Key_Escape && m_filterVisible) {
            if (!autoRepeat)
                closeFilter();
            return true;
        }
        if (key == Qt::Key_Backspace && m_filterVisible && m_filterText.isEmpty()) {
            closeFilter();
            return true;
        }
        const bool typingKey = key != Qt::Key_Backspace && key != Qt::Key_Delete && key != Qt::Key_Return
            && key != Qt::Key_Enter && key != Qt::Key_Tab && key != Qt::Key_Escape;
        if (!m_filterVisible && !autoRepeat && typingKey && !text.trimmed().isEmpty()
            && text.at(0).isPrint()) {
            openFilter(text);
            return true;
        }
    }
    if (key == Qt::Key_Escape && m_focusedKey) {
        clearFocusedEntry();
        return true;
    }
    if (!pageHasFocus)
        return false;
    if (control && !alt && key == Qt::Key_A) {
        selectAllVisible();
        return true;
    }
    if (control || alt)
        return false;
    const bool grid = gridView();
    const int columns = gridColumns();
    switch (key) {
    case Qt::Key_Backspace:
        handleBackRequest();
        return true;
    case Qt::Key_Up:
        moveFocusBy(grid ? -columns : -1, shift);
        return true;
    case Qt::Key_Down:
        moveFocusBy(grid ? columns : 1, shift);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (!grid)
            return false;
        const int forward = key == Qt::Key_Right ? 1 : -1;
        moveFocusBy(m_rightToLeft ? -forward : forward, shift);
        return true;
    }
    case Qt::Key_Home:
        moveFocusTo(0, shift);
        return true;
    case Qt::Key_End:
        moveFocusTo(visibleCount() - 1, shift);
        return true;
    case Qt::Key_PageUp:
        moveFocusBy(-pageSize(), shift);
        return true;
    case Qt::Key_PageDown:
        moveFocusBy(pageSize(), shift);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (autoRepeat || !m_focusedKey)
            return autoRepeat;
        openEntry(*m_focusedKey);
        return true;
    case Qt::Key_Space:
        if (autoRepeat || !m_focusedKey)
            return autoRepeat;
        if (m_selectionMode) {
            toggleEntrySelection(*m_focusedKey);
            if (m_selectionMode)
                m_anchorKey = m_focusedKey;
        } else {
            enterSelectionMode(*m_focusedKey);
        }
        return true;
    default:
        return false;
    }
}

void FileBrowserPageState::clearFocusedEntry()
{
    if (!m_focusedKey)
        return;
    m_focusedKey.reset();
    if (m_revealKey && !m_revealShowsBars)
        m_revealKey.reset();
    Q_EMIT selectionChanged();
    m_entryModel->refreshRowStates();
}

int FileBrowserPageState::pageSize() const
{
    const bool grid = gridView();
    const int columns = gridColumns();
    if (m_viewportHeight <= 0)
        return grid ? 3 * columns : 8;
    if (grid)
        return std::max(1, int(std::floor(m_viewportHeight / 180))) * columns;
    return std::max(1, int(std::floor(m_viewportHeight / 48)));
}

void FileBrowserPageState::moveFocusBy(int delta, bool extend)
{
    const QList<FileEntryDto>& visible = visibleEntries();
    if (visible.isEmpty())
        return;
    std::optional<QString> current = m_focusedKey;
    if (!current && m_selectionMode)
        current = m_anchorKey;
    const int index = current ? indexOfKey(*current) : -1;
    const int target = index < 0 ? (delta < 0 ? int(visible.size()) - 1 : 0) : index + delta;
    moveFocusTo(target, extend);
}

void FileBrowserPageState::moveFocusTo(int index, bool extend)
{
    const QList<FileEntryDto>& visible = visibleEntries();
    if (visible.isEmpty())
        return;
    const int target = std::clamp(index, 0, int(visible.size()) - 1);
    const std::optional<QString> previous = m_focusedKey;
    const QString key = entryKey(visible.at(target));
    m_focusedKey = key;
    if (extend) {
        QString anchor = m_anchorKey ? *m_anchorKey : (previous ? *previous : key);
        int anchorIndex = indexOfKey(anchor);
        if (anchorIndex < 0) {
            anchor = key;
            anchorIndex = target;
        }
        m_anchorKey = anchor;
        m_selectedKeys.clear();
        for (int i = std::min(anchorIndex, target); i <= std::max(anchorIndex, target); ++i)
            m_selectedKeys.insert(entryKey(visible.at(i)));
        m_selectionMode = true;
        setBarsVisible(false);
    }
    Q_EMIT selectionChanged();
    m_entryModel->refreshRowStates();
    revealEntry(key, false);
}

// Layout

bool FileBrowserPageState::gridView() const
{
    return m_container.read(settingsProvider).state().gridView;
}

void FileBrowserPageState::setGridView(bool grid)
{
    // A failed write leaves the view as it was (logged); the next press tries again.
    launchAction(this, m_container.read(settingsProvider).setGridView(grid),
        { kLog, QStringLiteral("Storing the view mode"), nullptr });
}

void FileBrowserPageState::setRightToLeft(bool rightToLeft)
{
    if (rightToLeft == m_rightToLeft)
        return;
    m_rightToLeft = rightToLeft;
    Q_EMIT layoutChanged();
}

void FileBrowserPageState::setViewportWidth(double width)
{
    if (width == m_viewportWidth)
        return;
    m_viewportWidth = width;
    Q_EMIT layoutChanged();
}

void FileBrowserPageState::setViewportHeight(double height)
{
    if (height == m_viewportHeight)
        return;
    m_viewportHeight = height;
    Q_EMIT layoutChanged();
}

int FileBrowserPageState::gridColumns() const
{
    // The grid leaves 20 px beside its tiles on desktops.
    return std::max(2, int(std::floor((m_viewportWidth - 20 + 111) / 220)));
}

// Bars

void FileBrowserPageState::setBarsVisible(bool visible)
{
    if (visible == m_barsVisible)
        return;
    m_barsVisible = visible;
    Q_EMIT barsChanged();
}

void FileBrowserPageState::showBars()
{
    if (m_selectionMode || m_barsVisible)
        return;
    m_lastScrollOffset = m_listOffset;
    setBarsVisible(true);
}

void FileBrowserPageState::reportListScroll(double offset, double minExtent, double maxExtent)
{
    m_listOffset = offset;
    if (m_selectionMode || offset == m_lastScrollOffset)
        return;
    const bool inMiddle = offset > minExtent && offset < maxExtent;
    const bool visible = !(inMiddle && offset >= m_lastScrollOffset);
    m_lastScrollOffset = offset;
    setBarsVisible(visible);
}

void FileBrowserPageState::revealEntry(const QString& key, bool showBars)
{
    m_revealKey = key;
    m_revealShowsBars = showBars;
    launch(runReveal(key), QStringLiteral("Revealing an entry"));
}

void FileBrowserPageState::setEntryView(QQuickItem* view)
{
    setEntryViewport(view ? quickEntryViewport(view) : nullptr);
}

void FileBrowserPageState::setEntryViewport(std::unique_ptr<EntryViewport> viewport)
{
    m_viewport = std::move(viewport);
}

int FileBrowserPageState::revealDurationMs(double distance, double viewportHeight)
{
    if (viewportHeight <= 0)
        return 350;
    return std::clamp(int(std::lround(distance / viewportHeight * 140 + 350)), 350, 900);
}

double FileBrowserPageState::estimatedOffset(int index, const EntryViewport& viewport)
{
    // Tiles far from the shown part are not built: jump near where the entry's row must be.
    const int count = visibleCount();
    const int columns = gridView() ? gridColumns() : 1;
    const int rows = (count + columns - 1) / columns;
    if (rows < 2)
        return 0;
    const double estimate = viewport.maxOffset() * (index / columns) / double(rows - 1);
    return std::clamp(estimate, 0.0, viewport.maxOffset());
}

QCoro::Task<void> FileBrowserPageState::runReveal(QString key)
{
    using namespace std::chrono_literals;
    const QPointer<FileBrowserPageState> self(this);
    auto settle = QCoro::sleepFor(16ms);
    co_await settle;
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (!self)
            co_return;
        if (!self->isMounted() || self->m_revealKey != key)
            break;
        EntryViewport* viewport = self->m_viewport.get();
        const int index = self->indexOfKey(key);
        if (index < 0 || !viewport || !viewport->isLaidOut())
            break;
        const std::optional<double> top = viewport->tileTop(index);
        if (!top) {
            const double estimate = self->estimatedOffset(index, *viewport);
            if (std::abs(estimate - viewport->offset()) >= 1)
                viewport->jumpTo(estimate);
            auto built = QCoro::sleepFor(16ms);
            co_await built;
            continue;
        }
        const double target = std::clamp(*top - viewport->height() / 4, 0.0, viewport->maxOffset());
        const CompletionSignal scrolled = viewport->animateTo(
            target, revealDurationMs(std::abs(target - viewport->offset()), viewport->height()));
        co_await scrolled;
        break;
    }
    if (self && self->m_revealKey == key) {
        self->m_revealKey.reset();
        if (self->m_revealShowsBars)
            self->showBars();
    }
}

} // namespace wendaro
