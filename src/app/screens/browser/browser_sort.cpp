#include "screens/browser/browser_sort.h"

#include <algorithm>
#include <vector>

namespace wendaro {

namespace {

template <class T> int compareValues(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

struct SortItem {
    const FileEntryDto* entry;
    QString lowerName;
    bool folder;
};

} // namespace

QList<FileEntryDto> filterAndSortEntries(
    const QList<FileEntryDto>& entries, const QString& filterText, BrowserSortField field, bool ascending)
{
    const QString filter = filterText.trimmed().toLower();
    std::vector<SortItem> items;
    items.reserve(size_t(entries.size()));
    for (const FileEntryDto& entry : entries) {
        QString lowerName = entry.name.toLower();
        if (!filter.isEmpty() && !lowerName.contains(filter))
            continue;
        items.push_back({ &entry, std::move(lowerName), entry.kind == FileEntryKind::directory });
    }
    const auto byField = [field](const SortItem& a, const SortItem& b) {
        switch (field) {
        case BrowserSortField::name:
            return 0;
        case BrowserSortField::modified:
            return compareValues(a.entry->modifiedMs.value_or(-1), b.entry->modifiedMs.value_or(-1));
        case BrowserSortField::size:
            return compareValues(a.entry->sizeBytes.value_or(-1), b.entry->sizeBytes.value_or(-1));
        case BrowserSortField::type:
            return compareValues(a.entry->extension, b.entry->extension);
        }
        return 0;
    };
    std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
        if (a.folder != b.folder)
            return a.folder;
        int order = byField(a, b);
        if (order == 0)
            order = compareValues(a.lowerName, b.lowerName);
        return ascending ? order < 0 : order > 0;
    });
    QList<FileEntryDto> visible;
    visible.reserve(qsizetype(items.size()));
    for (const SortItem& item : items)
        visible.append(*item.entry);
    return visible;
}

} // namespace wendaro
