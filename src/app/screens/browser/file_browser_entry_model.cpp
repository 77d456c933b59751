/*
 * Holds a listing in a source model and lets the proxy machinery filter and order it, while a
 * separate plain list keeps copies of the entries that remain. Filtering and comparing work on
 * source rows and use the lower-case names the listing keeps. A new listing, filter or sort order
 * each ends by collecting that plain list again.
 */
#include "screens/browser/file_browser_entry_model.h"

namespace wendaro {

FileBrowserEntryModel::FileBrowserEntryModel(const FileBrowserPageState& page, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_listing(new BrowserListingModel(page, this))
{
    setSourceModel(m_listing);
    // Descending is turned round in lessThan, which keeps the folders first either way.
    sort(0, Qt::AscendingOrder);
}

void FileBrowserEntryModel::setListing(const QList<FileEntryDto>& entries)
{
    m_listing->setEntries(entries);
    // Has to follow setEntries, since the list is read through the mapping of the new entries.
    collectVisible();
}

void FileBrowserEntryModel::setFilterText(const QString& text)
{
    const QString filter = normalizedBrowserFilter(text);
    // Compares normalized text, so going from "abc" to "ABC " does not reset the views.
    if (filter == m_filter)
        return;
    restartWith([&] { m_filter = filter; });
}

void FileBrowserEntryModel::setSort(BrowserSortField field, bool ascending)
{
    if (field == m_sortField && ascending == m_sortAscending)
        return;
    restartWith([&] {
        m_sortField = field;
        m_sortAscending = ascending;
    });
}

bool FileBrowserEntryModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    return nameMatchesBrowserFilter(m_listing->lowerNameAt(sourceRow), m_filter);
}

bool FileBrowserEntryModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // The proxy hands over source indexes, so their rows address the listing directly, without
    // mapToSource.
    const int a = left.row();
    const int b = right.row();
    return entrySortsBefore(m_listing->entries().at(a), m_listing->lowerNameAt(a), m_listing->entries().at(b),
        m_listing->lowerNameAt(b), m_sortField, m_sortAscending);
}

void FileBrowserEntryModel::restartWith(const std::function<void()>& change)
{
    // The views start over, as for a new listing: rows they keep for reuse would otherwise
    // live on for entries no longer shown.
    beginResetModel();
    change();
    endResetModel();
    collectVisible();
}

void FileBrowserEntryModel::collectVisible()
{
    // Counts only rows that pass the filter: if source row 2 alone passes, row 0 maps to 2 and the
    // list holds one entry.
    const int count = rowCount();
    m_visible.clear();
    m_visible.reserve(count);
    for (int row = 0; row < count; ++row)
        m_visible.append(m_listing->entries().at(mapToSource(index(row)).row()));
}

QVariantMap FileBrowserEntryModel::rowAt(int row) const
{
    // Keyed by role name, so a caller reads a row's values without knowing role numbers.
    QVariantMap values;
    const QModelIndex at = index(row);
    const auto names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        values.insert(QString::fromLatin1(it.value()), data(at, it.key()));
    return values;
}

} // namespace wendaro
