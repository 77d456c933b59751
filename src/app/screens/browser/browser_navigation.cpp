/*
 * Edits the stack of levels after a way back or a file action. The three entry edits share
 * editLevelsAt, which finds the levels that list the folder, lets a callback change a copy of
 * their entries and stores the level anew with a fresh generation number. The title, path and
 * scroll offset of a level survive such an edit.
 */
#include "screens/browser/browser_navigation.h"

#include "core/files/entry_key.h"

namespace wendaro {

QStringList BrowserNavigation::titles() const
{
    QStringList titles;
    for (const BrowserLocation& level : m_levels)
        titles.append(level.title);
    return titles;
}

void BrowserNavigation::returnTo(int index)
{
    // With 4 levels, an index of 1 leaves levels 0 and 1. The index must not be negative:
    // current() and roots() need at least one level.
    while (m_levels.size() > index + 1)
        m_levels.removeLast();
}

bool BrowserNavigation::editLevelsAt(const std::optional<QString>& rootId, const QString& relativePath,
    const std::function<void(QList<FileEntryDto>&)>& edit)
{
    // The roots level has no root id and is left alone, though an absent id would match it below.
    if (!rootId)
        return false;
    bool edited = false;
    for (int i = 0; i < m_levels.size(); ++i) {
        const BrowserLocation& level = m_levels.at(i);
        if (level.rootId != rootId || level.relativePath != relativePath || !level.entries)
            continue;
        QList<FileEntryDto> entries = *level.entries;
        edit(entries);
        m_levels[i] = level.withEntries(std::move(entries), level.truncated);
        // Set even if the callback found no matching key: the level has a new generation either
        // way.
        edited = true;
    }
    return edited;
}

bool BrowserNavigation::replaceEntryAt(const std::optional<QString>& rootId, const QString& relativePath,
    const QString& key, const FileEntryDto& entry)
{
    return editLevelsAt(rootId, relativePath, [&](QList<FileEntryDto>& entries) {
        for (FileEntryDto& shown : entries) {
            if (entryKey(shown) == key)
                shown = entry;
        }
    });
}

bool BrowserNavigation::appendEntryAt(
    const std::optional<QString>& rootId, const QString& relativePath, const FileEntryDto& entry)
{
    const QString key = entryKey(entry);
    return editLevelsAt(rootId, relativePath, [&](QList<FileEntryDto>& entries) {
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

bool BrowserNavigation::removeEntriesAt(
    const std::optional<QString>& rootId, const QString& relativePath, const QSet<QString>& keys)
{
    return editLevelsAt(rootId, relativePath, [&](QList<FileEntryDto>& entries) {
        entries.removeIf([&](const FileEntryDto& shown) { return keys.contains(entryKey(shown)); });
    });
}

} // namespace wendaro
