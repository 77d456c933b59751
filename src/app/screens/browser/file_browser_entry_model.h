#pragma once

#include "core/records/files_api/file_entry_dto.h"
#include "screens/browser/browser_listing_model.h"
#include "screens/browser/browser_sort.h"

#include <functional>
#include <QList>
#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

class FileBrowserPageState;

// The visible entries of a file browser as rows and tiles: the listing of the level shown
// under the filter and in the order the user chose.
class FileBrowserEntryModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of a file browser page")
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        NameRole,
        IsFolderRole,
        BadgeRole,
        SubtitleRole,
        SizeTextRole,
        SelectedRole,
        FocusedRole,
        DownloadStatusRole,
        ProgressRole,
        PercentTextRole,
        ProgressTextRole,
        FolderDownloadingRole,
        TrailingRole,
    };
    Q_ENUM(Role)
    // The control at the end of a row or in the corner of a tile, the first that applies.
    enum class Trailing { None, Spinner, CheckBox, CancelDownload, Menu };
    Q_ENUM(Trailing)
    // As the download manager reports it (capitals, as the views name them).
    enum class Download { Idle, Queued, Downloading, Completed, Failed };
    Q_ENUM(Download)

    explicit FileBrowserEntryModel(const FileBrowserPageState& page, QObject* parent = nullptr);

    using QSortFilterProxyModel::index;
    QModelIndex index(int row) const { return index(row, 0); }

    // The visible entries in their order.
    const QList<FileEntryDto>& entries() const { return m_visible; }
    // The level's listing, in the order it came.
    void setListing(const QList<FileEntryDto>& entries);
    // Entries whose name holds the text (trimmed, any case) are shown.
    void setFilterText(const QString& text);
    void setSort(BrowserSortField field, bool ascending);
    BrowserSortField sortField() const { return m_sortField; }
    bool sortAscending() const { return m_sortAscending; }
    // Selection, focus, the folder being opened or a download changed.
    void refreshRowStates() { m_listing->refreshRowStates(); }

    Q_INVOKABLE QVariantMap rowAt(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // A new filter or sort: the mapping is made again from the listing.
    void restartWith(const std::function<void()>& change);
    void collectVisible();

    // A child, so that it goes after the proxy has let it go.
    BrowserListingModel* m_listing;
    QString m_filter;
    BrowserSortField m_sortField = BrowserSortField::name;
    bool m_sortAscending = true;
    QList<FileEntryDto> m_visible;
};

} // namespace wendaro
