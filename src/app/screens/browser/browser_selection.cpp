/*
 * Keeps a set of selected keys and an anchor key, and works them out against the visible list the
 * caller passes in. Rows are matched by entryKey, not by index, so a selection holds when the list
 * is sorted or filtered anew. Toggling moves the anchor, selectRange starts from it, and clear
 * drops keys, anchor and mode together.
 */
#include "screens/browser/browser_selection.h"

#include "core/files/entry_key.h"

#include <algorithm>

namespace wendaro {

namespace {

int indexOf(const QList<FileEntryDto>& visible, const QString& key)
{
    for (qsizetype i = 0; i < visible.size(); ++i) {
        if (entryKey(visible.at(i)) == key)
            return int(i);
    }
    return -1;
}

} // namespace

QList<FileEntryDto> BrowserSelection::selectedAmong(const QList<FileEntryDto>& visible) const
{
    QList<FileEntryDto> selected;
    for (const FileEntryDto& entry : visible) {
        if (m_keys.contains(entryKey(entry)))
            selected.append(entry);
    }
    return selected;
}

void BrowserSelection::clear()
{
    m_active = false;
    m_keys.clear();
    m_anchor.reset();
}

void BrowserSelection::begin(const QString& key)
{
    clear();
    m_active = true;
    if (!key.isEmpty()) {
        m_keys.insert(key);
        m_anchor = key;
    }
}

bool BrowserSelection::toggle(const QString& key, const QList<FileEntryDto>& visible)
{
    if (!m_keys.contains(key)) {
        m_keys.insert(key);
        m_anchor = key;
        m_active = true;
        return true;
    }
    m_keys.remove(key);
    if (m_anchor == key) {
        // The first selected entry in the shown order takes the anchor over.
        m_anchor.reset();
        for (const FileEntryDto& entry : visible) {
            if (m_keys.contains(entryKey(entry))) {
                m_anchor = entryKey(entry);
                break;
            }
        }
        // The keys that are left may all be hidden by the filter; one of them, in no particular
        // order, then becomes the anchor.
        if (!m_anchor && !m_keys.isEmpty())
            m_anchor = *m_keys.cbegin();
    }
    return !m_keys.isEmpty();
}

void BrowserSelection::selectAll(const QList<FileEntryDto>& visible, const std::optional<QString>& focused)
{
    // An empty view leaves the selection as it was; otherwise the set is rebuilt and the keys of
    // hidden entries drop out.
    if (visible.isEmpty())
        return;
    m_keys.clear();
    for (const FileEntryDto& entry : visible)
        m_keys.insert(entryKey(entry));
    m_active = true;
    if (!m_anchor)
        m_anchor = focused ? *focused : entryKey(visible.first());
}

bool BrowserSelection::invert(const QList<FileEntryDto>& visible)
{
    QSet<QString> inverted;
    for (const FileEntryDto& entry : visible) {
        const QString key = entryKey(entry);
        if (!m_keys.contains(key))
            inverted.insert(key);
    }
    // The old selection is still in place here. Past this point hidden keys are dropped, not
    // inverted.
    if (inverted.isEmpty())
        return false;
    m_keys = std::move(inverted);
    return true;
}

void BrowserSelection::selectRange(
    const QList<FileEntryDto>& visible, int target, const std::optional<QString>& fallbackAnchor)
{
    const QString targetKey = entryKey(visible.at(target));
    QString anchor = m_anchor ? *m_anchor : fallbackAnchor.value_or(targetKey);
    int anchorIndex = indexOf(visible, anchor);
    // An anchor that is not visible gives way to the target, and the range is that one entry. With
    // the anchor at row 5 and target 2, rows 2 to 5 are selected and the anchor stays at row 5 for
    // the next range.
    if (anchorIndex < 0) {
        anchor = targetKey;
        anchorIndex = target;
    }
    m_anchor = anchor;
    m_keys.clear();
    for (int i = std::min(anchorIndex, target); i <= std::max(anchorIndex, target); ++i)
        m_keys.insert(entryKey(visible.at(i)));
    m_active = true;
}

} // namespace wendaro
