#pragma once

#include "core/records/files_api/file_entry_dto.h"
#include "screens/common/figure_pacer.h"
#include "transfers/uploads/upload_item.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The entry an item shows: the stored one once the receiver reported it, else the one the
// upload is going to make in the target folder.
FileEntryDto uploadDisplayEntry(const UploadItem& item, const QString& rootId, const QString& targetPath);

// Sent bytes over the size, 0..1; an empty file counts as done only once uploaded.
double uploadFraction(const UploadItem& item);

// The upload page's files, one row per item in the order they were added. A row whose only
// change is the bytes sent is told a few times a second; any other change at once.
class UploadItemListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the upload page")
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        SizeTextRole,
        StatusRole,
        StatusLabelRole,
        ErrorRole,
        SubtitleRole,
        ProgressRole,
        PercentRole,
        ActiveRole,
        ExtensionRole,
        SentOfTotalRole,
        CanRetryRole,
        HasMenuRole,
    };
    Q_ENUM(Role)

    UploadItemListModel(QString rootId, QString targetPath, QObject* parent = nullptr);

    // Takes the queue's items as they are now; rows added at the end or removed are told
    // as such, so the views keep their positions.
    void sync(const QList<UploadItemPtr>& items, bool anyActive);
    UploadItemPtr itemAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // What a row shows besides its moving figures.
    struct RowLook {
        UploadItemStatus status;
        std::optional<QString> targetName;
        std::optional<FileEntryDto> uploadedEntry;
        std::optional<QString> error;
        bool operator==(const RowLook&) const = default;
    };
    static RowLook lookOf(const UploadItem& item);
    void tellChangedRows();

    QString m_rootId;
    QString m_targetPath;
    QList<UploadItemPtr> m_items;
    bool m_anyActive = false;
    // Per row, as last told to the views.
    QList<RowLook> m_looks;
    QList<qint64> m_shownSent;
    bool m_tellAll = false;
    FigurePacer m_pacer;
};

} // namespace wendaro
