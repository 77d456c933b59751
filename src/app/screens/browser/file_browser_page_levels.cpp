/*
 * Edits the stack of levels and tells the view what changed. Actions edit entries at a root and
 * path, and signals follow only if a level was really changed. Going back and jumping share
 * leaveLevelsAbove, which clears the state of the level being left before it returns to the older
 * one.
 */
#include "screens/browser/file_browser_entry_model.h"
#include "screens/browser/file_browser_page_state.h"

namespace wendaro {

// The page's way down and back: the levels it shows, and the edits of actions that reach them.

void FileBrowserPageState::replaceLevel(int index, BrowserLocation level)
{
    m_levels.replace(index, std::move(level));
    refreshVisible();
    Q_EMIT locationChanged();
}

void FileBrowserPageState::levelsEdited(bool changed)
{
    if (!changed)
        return;
    // The refresh comes first, so that slots of locationChanged read the edited entries.
    refreshVisible();
    Q_EMIT locationChanged();
}

void FileBrowserPageState::replaceEntryAt(const std::optional<QString>& rootId, const QString& relativePath,
    const QString& key, const FileEntryDto& entry)
{
    levelsEdited(m_levels.replaceEntryAt(rootId, relativePath, key, entry));
}

void FileBrowserPageState::appendEntryAt(
    const std::optional<QString>& rootId, const QString& relativePath, const FileEntryDto& entry)
{
    levelsEdited(m_levels.appendEntryAt(rootId, relativePath, entry));
}

void FileBrowserPageState::removeEntriesAt(
    const std::optional<QString>& rootId, const QString& relativePath, const QSet<QString>& keys)
{
    levelsEdited(m_levels.removeEntriesAt(rootId, relativePath, keys));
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
    if (m_levels.depth() < 2)
        return false;
    // The level below the top: at depth 3 the top is index 2, so this returns to index 1.
    leaveLevelsAbove(m_levels.depth() - 2);
    return true;
}

void FileBrowserPageState::jumpToLevel(int index)
{
    if (!m_levels.canReturnTo(index))
        return;
    m_levels.keepScrollOffset(m_listOffset);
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
    m_levels.returnTo(index);
    m_listingError.reset();
    // The listing under way no longer counts, so the loading state is ended here.
    m_loading = false;
    levelChanged();
    const QPointer<FileBrowserPageState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isMounted())
            return;
        // Restored one turn later, once the signals have delivered the older level's entries; the
        // offset is read only then, from the level current at that moment.
        const double offset = self->currentLocation().scrollOffset;
        self->m_listOffset = offset;
        self->m_lastScrollOffset = offset;
        self->setBarsVisible(true);
        Q_EMIT self->listOffsetRequested(offset);
    });
}

} // namespace wendaro
