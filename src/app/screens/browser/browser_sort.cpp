/*
 * Turns a level's listing into the visible list: filterAndSortEntries lowers each name once, drops
 * the names without the filter text and sorts what is left with entrySortsBefore. That comparison
 * and the name test stand on their own, so other code can apply the same rules to single rows.
 */
#include "screens/browser/browser_sort.h"

#include <algorithm>
#include <vector>

namespace wendaro {

namespace {

template <class T> int compareValues(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareByField(const FileEntryDto& a, const FileEntryDto& b, BrowserSortField field)
{
    switch (field) {
    case BrowserSortField::name:
        // Zero sends entrySortsBefore on to the name.
        return 0;
    case BrowserSortField::modified:
        // An entry without a time counts as -1, so it goes before one with time 0 or later when
        // ascending and after it when descending.
        return compareValues(a.modifiedMs.value_or(-1), b.modifiedMs.value_or(-1));
    case BrowserSortField::size:
        return compareValues(a.sizeBytes.value_or(-1), b.sizeBytes.value_or(-1));
    case BrowserSortField::type:
        return compareValues(a.extension, b.extension);
    }
    return 0;
}

// Points into the caller's list, which must stay unchanged until the visible list is copied out.
struct SortItem {
    const FileEntryDto* entry;
    QString lowerName;
};

} // namespace

QString normalizedBrowserFilter(const QString& filterText)
{
    return filterText.trimmed().toLower();
}

bool nameMatchesBrowserFilter(const QString& lowerName, const QString& normalizedFilter)
{
    return normalizedFilter.isEmpty() || lowerName.contains(normalizedFilter);
}

bool entrySortsBefore(const FileEntryDto& a, const QString& lowerNameA, const FileEntryDto& b,
    const QString& lowerNameB, BrowserSortField field, bool ascending)
{
    const bool folderA = a.kind == FileEntryKind::directory;
    const bool folderB = b.kind == FileEntryKind::directory;
    // Decided before the direction is applied, so folders stay first in descending order too.
    if (folderA != folderB)
        return folderA;
    int order = compareByField(a, b, field);
    if (order == 0)
        order = compareValues(lowerNameA, lowerNameB);
    // Equal entries answer false both ways, as std::stable_sort requires, and so keep the order of
    // the listing.
    return ascending ? order < 0 : order > 0;
}

QList<FileEntryDto> filterAndSortEntries(
    const QList<FileEntryDto>& entries, const QString& filterText, BrowserSortField field, bool ascending)
{
    const QString filter = normalizedBrowserFilter(filterText);
    std::vector<SortItem> items;
    items.reserve(size_t(entries.size()));
    for (const FileEntryDto& entry : entries) {
        QString lowerName = entry.name.toLower();
        if (nameMatchesBrowserFilter(lowerName, filter))
            items.push_back({ &entry, std::move(lowerName) });
    }
    std::stable_sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
        return entrySortsBefore(*a.entry, a.lowerName, *b.entry, b.lowerName, field, ascending);
    });
    QList<FileEntryDto> visible;
    visible.reserve(qsizetype(items.size()));
    for (const SortItem& item : items)
        visible.append(*item.entry);
    return visible;
}

} // namespace wendaro
