#pragma once

#include "core/records/files_api/file_entry_dto.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

class FileBrowserPageState;

// The visible entries of a file browser as rows and tiles: what each shows of the entry,
// of its selection and focus and of its download.
class FileBrowserEntryModel : public QAbstractListModel {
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

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<FileEntryDto>& entries() const { return m_entries; }
    // The same keys in the same order only redraw the rows; anything else starts over.
    void setEntries(const QList<FileEntryDto>& entries);
    // Selection, focus, the folder being opened or a download changed.
    void refreshRowStates();

    Q_INVOKABLE QVariantMap rowAt(int row) const;

private:
    const FileBrowserPageState& m_page;
    QList<FileEntryDto> m_entries;
};

} // namespace wendaro
