/*
 * Turns the current level's entries into the visible list and handles what the user does with it.
 * Readers go through visibleEntries, which first brings the entry model up to date with the level,
 * so taps, selection and counts work on the same sorted and filtered list. Entries are addressed
 * by key and looked up again on each call, so a key that has left the list is ignored. Sort and
 * filter change the model directly and announce the new listing themselves.
 */
#include "core/files/entry_key.h"
#include "screens/browser/file_browser_entry_model.h"
#include "screens/browser/file_browser_page_state.h"
#include "transfers/downloads/download_manager.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <QTimer>

namespace wendaro {

// What the page shows of a level's entries: the visible list, taps on it, sort, filter and
// selection.

void FileBrowserPageState::refreshVisible()
{
    const BrowserLocation& location = currentLocation();
    // The generation tells whether the entries changed since they were last given to the model,
    // which makes this cheap enough to call on every read.
    if (location.entriesGeneration == m_shownGeneration)
        return;
    // Stored before the signal, so that a slot reading the visible entries finds them current and
    // does not come back in here.
    m_shownGeneration = location.entriesGeneration;
    // A level without a listing yet is shown as empty.
    m_entryModel->setListing(location.entries ? *location.entries : QList<FileEntryDto>());
    Q_EMIT listingChanged();
}

// May emit listingChanged through the refresh. The reference is to the model's own list, so it
// should not be kept across a change of listing, sort or filter.
const QList<FileEntryDto>& FileBrowserPageState::visibleEntries()
{
    refreshVisible();
    return m_entryModel->entries();
}

int FileBrowserPageState::visibleCount()
{
    return int(visibleEntries().size());
}

QList<FileEntryDto> FileBrowserPageState::selectedEntries()
{
    return m_selection.selectedAmong(visibleEntries());
}

std::optional<FileEntryDto> FileBrowserPageState::visibleEntry(const QString& key)
{
    const int index = indexOfKey(key);
    if (index < 0)
        return std::nullopt;
    // indexOfKey has just refreshed the model, so the index fits this list.
    return m_entryModel->entries().at(index);
}

// Linear search in display order; gives -1 for a key that is filtered out or gone.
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
    // While selecting, a tap toggles folders and files alike and opens nothing.
    if (m_selection.active()) {
        toggleEntrySelection(key);
        return;
    }
    if (entry->kind == FileEntryKind::directory) {
        // One folder opens at a time; files can still be activated meanwhile.
        if (m_openingEntryKey)
            return;
        FileRootDto root;
        try {
            root = findBrowserRoot(entry->rootId);
        } catch (...) {
            showErrorMessage(std::current_exception());
            return;
        }
        // At the roots level the entry stands for a root itself, so it opens at the empty path
        // under the root's name; further down the entry's own path and name are used.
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

BrowserSortField FileBrowserPageState::sortField() const
{
    return m_entryModel->sortField();
}

bool FileBrowserPageState::sortAscending() const
{
    return m_entryModel->sortAscending();
}

void FileBrowserPageState::chooseSort(int field)
{
    // The number comes in as a plain int. The check relies on name being the first and type the
    // last value of the enum.
    if (field < int(BrowserSortField::name) || field > int(BrowserSortField::type))
        return;
    const auto chosen = BrowserSortField(field);
    // A new field starts ascending and the same one flips: choosing size twice gives ascending,
    // then descending.
    setSort(chosen, chosen == sortField() ? !sortAscending() : true);
}

QStringList FileBrowserPageState::sortLabels() const
{
    const auto texts = currentTranslations();
    QStringList labels { texts->browser().sortName(), texts->browser().sortDate(),
        texts->browser().sortSize(), texts->browser().sortType() };
    // The labels must stay in the order that sortFieldIndex counts in, or the arrow lands on the
    // wrong one.
    labels[sortFieldIndex()] += sortAscending() ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193");
    return labels;
}

void FileBrowserPageState::setSort(BrowserSortField field, bool ascending)
{
    m_entryModel->setSort(field, ascending);
    // Announced here because sorting leaves the level's generation unchanged, so refreshVisible
    // would stay silent.
    Q_EMIT listingChanged();
    Q_EMIT sortChanged();
}

// Filter

void FileBrowserPageState::setFilterText(const QString& text)
{
    if (text == m_filterText)
        return;
    // The typed text is kept at once, while the list keeps the applied text until applyFilterText
    // runs; every change starts the delay again.
    m_filterText = text;
    Q_EMIT filterChanged();
    m_filterDebounce.start();
}

void FileBrowserPageState::applyFilterText()
{
    m_appliedFilterText = m_filterText;
    m_entryModel->setFilterText(m_appliedFilterText);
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
    // The key that opened the filter becomes its first text and would otherwise be lost.
    if (!firstCharacter.isEmpty()) {
        m_filterText = firstCharacter;
        m_filterDebounce.start();
    }
    Q_EMIT filterChanged();
    const QPointer<FileBrowserPageState> self(this);
    // Focus is requested one event loop turn later, after the change has been announced, and only
    // if the filter is still open by then.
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
    // resetFilter does not announce the listing, so the empty text is applied through here to do
    // that.
    applyFilterText();
    Q_EMIT pageFocusRequested();
}

void FileBrowserPageState::resetFilter()
{
    // Stopped first, so that text typed just before cannot be applied after the reset.
    m_filterDebounce.stop();
    // Has to be worked out before the fields are cleared.
    const bool changed = m_filterVisible || !m_filterText.isEmpty() || !m_appliedFilterText.isEmpty();
    m_filterText.clear();
    m_appliedFilterText.clear();
    m_filterVisible = false;
    m_entryModel->setFilterText({});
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
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    m_lastScrollOffset = m_listOffset;
    setBarsVisible(true);
    Q_EMIT selectionChanged();
    m_entryModel->refreshRowStates();
}

// Shared end of every edit that leaves a selection: hides the bars while it is active and redraws
// the row states.
void FileBrowserPageState::selectionEdited()
{
    if (m_selection.active())
        setBarsVisible(false);
    Q_EMIT selectionChanged();
    m_entryModel->refreshRowStates();
}

void FileBrowserPageState::toggleEntrySelection(const QString& key)
{
    // False means that no selection is left, so the mode ends with it.
    if (!m_selection.toggle(key, visibleEntries())) {
        endSelectionMode();
        return;
    }
    selectionEdited();
}

void FileBrowserPageState::enterSelectionMode(const QString& key)
{
    m_selection.begin(key);
    selectionEdited();
}

void FileBrowserPageState::clearSelection()
{
    if (!m_selection.active() && m_selection.keys().isEmpty())
        return;
    endSelectionMode();
}

void FileBrowserPageState::selectAllVisible()
{
    const QList<FileEntryDto>& visible = visibleEntries();
    if (visible.isEmpty())
        return;
    m_selection.selectAll(visible, m_focusedKey);
    selectionEdited();
}

void FileBrowserPageState::invertSelection()
{
    if (!m_selection.invert(visibleEntries())) {
        endSelectionMode();
        return;
    }
    selectionEdited();
}

bool FileBrowserPageState::selectAllEnabled()
{
    // Counts only visible entries: 3 selected of 5 shown enables it, 5 of 5 or an empty list does
    // not.
    return selectedCount() < visibleCount();
}

} // namespace wendaro
