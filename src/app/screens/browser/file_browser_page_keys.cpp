/*
 * Decides for each key press whether the page uses it; true means handled, false leaves it to
 * others. Back and the filter keys are tested first and work without page focus, and the
 * navigation keys come after the focus check. Movement ends in moveFocusTo, which clamps the
 * target, extends the selection on Shift and scrolls the entry into view.
 */
#include "core/files/entry_key.h"
#include "screens/browser/browser_metrics.h"
#include "screens/browser/file_browser_entry_model.h"
#include "screens/browser/file_browser_page_state.h"

#include <algorithm>

namespace wendaro {

// The page's keys on desktops: the filter's typing, focus movement, ranges and paging.

bool FileBrowserPageState::handleKey(
    int key, int modifiers, const QString& text, bool autoRepeat, bool pageHasFocus)
{
    // Qt reports Command as Control and the Control key as Meta on macOS, so both count.
    const bool control = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const bool alt = modifiers & Qt::AltModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (key == Qt::Key_Back) {
        handleBackRequest();
        return true;
    }
    if (!control && !alt) {
        if (key == Qt::Key_Escape && m_filterVisible) {
            // A held Escape is still consumed, so it does not go on to clear the focused entry
            // below.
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
        // Space trims to nothing, so it never opens the filter and stays free for selecting.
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
    // From here on the keys belong to whatever has the focus, such as a text field.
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
        // A row is as many entries as there are columns: with 4 columns, Up from index 6 goes to
        // 2.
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
        // In right-to-left layouts the next entry lies to the left.
        moveFocusBy(m_rightToLeft ? -forward : forward, shift);
        return true;
    }
    case Qt::Key_Home:
        moveFocusTo(0, shift);
        return true;
    case Qt::Key_End:
        // An empty list gives -1 here, and moveFocusTo returns before using it.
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
        // A held key is swallowed so that it opens only once; a first press with nothing focused
        // is passed on.
        if (autoRepeat || !m_focusedKey)
            return autoRepeat;
        openEntry(*m_focusedKey);
        return true;
    case Qt::Key_Space:
        if (autoRepeat || !m_focusedKey)
            return autoRepeat;
        if (m_selection.active()) {
            toggleEntrySelection(*m_focusedKey);
            // The toggle may have ended the selection, and then there is no anchor to set.
            if (m_selection.active())
                m_selection.setAnchor(m_focusedKey);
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
    // Drops a scroll that only followed the focus, but keeps one that asked for the bars.
    if (m_revealKey && !m_revealShowsBars)
        m_revealKey.reset();
    Q_EMIT selectionChanged();
    m_entryModel->refreshRowStates();
}

int FileBrowserPageState::pageSize() const
{
    const bool grid = gridView();
    const int columns = gridColumns();
    // Before the view has reported its height, a page is 8 rows, or 3 grid rows: 12 entries with 4
    // columns.
    if (m_viewportHeight <= 0)
        return grid ? 3 * columns : 8;
    if (grid)
        return BrowserMetrics::gridRowsShown(m_viewportWidth, m_viewportHeight) * columns;
    return BrowserMetrics::listRowsShown(m_viewportHeight);
}

void FileBrowserPageState::moveFocusBy(int delta, bool extend)
{
    const QList<FileEntryDto>& visible = visibleEntries();
    if (visible.isEmpty())
        return;
    std::optional<QString> current = m_focusedKey;
    if (!current && m_selection.active())
        current = m_selection.anchor();
    const int index = current ? indexOfKey(*current) : -1;
    // Without a visible starting entry, moving back begins at the last entry and moving forward at
    // the first, whatever the size of the step.
    const int target = index < 0 ? (delta < 0 ? int(visible.size()) - 1 : 0) : index + delta;
    moveFocusTo(target, extend);
}

void FileBrowserPageState::moveFocusTo(int index, bool extend)
{
    const QList<FileEntryDto>& visible = visibleEntries();
    if (visible.isEmpty())
        return;
    // With 10 entries, a page of 8 down from index 8 asks for 16 and lands on 9.
    const int target = std::clamp(index, 0, int(visible.size()) - 1);
    // Read before the focus moves, because the range needs the entry it came from.
    const std::optional<QString> previous = m_focusedKey;
    const QString key = entryKey(visible.at(target));
    m_focusedKey = key;
    if (extend) {
        m_selection.selectRange(visible, target, previous);
        setBarsVisible(false);
    }
    Q_EMIT selectionChanged();
    m_entryModel->refreshRowStates();
    revealEntry(key, false);
}

} // namespace wendaro
