/*
 * Shows the upload queue as a list model whose rows are shared UploadItem objects that change in
 * place. Because an item keeps no trace of its earlier state, the model stores what it last
 * announced for each row in m_looks and m_shownSent, and sync() compares against them. Changes to
 * the set of rows are announced immediately, a changed look is sent through the pacer at once, and
 * mere byte progress is paced. m_items, m_looks and m_shownSent must keep the same length and
 * order.
 */
#include "screens/uploads/upload_item_list_model.h"

#include "screens/common/screen_format.h"
#include "translations/locale_settings.h"

#include <algorithm>
#include <cmath>

namespace wendaro {
namespace {

const QString kSeparator = QStringLiteral(" \u2022 ");

QString extensionOf(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // The part after the last dot, in lower case: "Photo.TAR.GZ" gives "gz". A name without a dot
    // or ending in one gives an empty string.
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

} // namespace

// Describes a queue item as a file entry. Once the upload has produced a real entry, that one
// wins; until then it is put together from the source file and the target name, if one was set.
FileEntryDto uploadDisplayEntry(const UploadItem& item, const QString& rootId, const QString& targetPath)
{
    if (item.uploadedEntry)
        return *item.uploadedEntry;
    const QString name = item.targetName.value_or(item.source->name());
    // An empty target path is the root, so no slash is put in front: "a.txt" stays as it is, while
    // target "docs" gives "docs/a.txt".
    return FileEntryDto(rootId, targetPath.isEmpty() ? name : targetPath + QLatin1Char('/') + name, name,
        FileEntryKind::file, extensionOf(name), item.source->size(), item.source->modifiedMs(),
        item.source->mimeType());
}

double uploadFraction(const UploadItem& item)
{
    const qint64 size = item.source->size();
    // An empty file has no bytes to measure, so its fraction jumps from 0 to 1 when it is
    // uploaded; this also avoids dividing by zero.
    if (size <= 0)
        return item.status == UploadItemStatus::uploaded ? 1.0 : 0.0;
    return std::clamp(double(item.sentBytes) / double(size), 0.0, 1.0);
}

UploadItemListModel::UploadItemListModel(QString rootId, QString targetPath, QObject* parent)
    : QAbstractListModel(parent)
    , m_rootId(std::move(rootId))
    , m_targetPath(std::move(targetPath))
    , m_pacer([this] { tellChangedRows(); })
{
}

// Copies what a row shows apart from its byte count, which is kept separately because it changes
// often and may wait for the pacer.
UploadItemListModel::RowLook UploadItemListModel::lookOf(const UploadItem& item)
{
    return { item.status, item.targetName, item.uploadedEntry, item.error };
}

void UploadItemListModel::sync(const QList<UploadItemPtr>& items, bool anyActive)
{
    // Retry is offered on failed rows only while nothing is active.
    m_tellAll = m_tellAll || m_anyActive != anyActive;
    m_anyActive = anyActive;
    // Runs from the end so that removing a row does not shift the rows still to be checked.
    for (int row = int(m_items.size()) - 1; row >= 0; --row) {
        if (items.contains(m_items[row]))
            continue;
        beginRemoveRows({}, row, row);
        m_items.removeAt(row);
        m_looks.removeAt(row);
        m_shownSent.removeAt(row);
        endRemoveRows();
    }
    const auto lookAll = [this] {
        m_looks.clear();
        m_shownSent.clear();
        for (const UploadItemPtr& item : std::as_const(m_items)) {
            m_looks.append(lookOf(*item));
            m_shownSent.append(item->sentBytes);
        }
    };
    // After the removals, the remaining rows usually begin the new list: [A, B, C] becoming [A, C,
    // D] leaves [A, C], and D is appended. If the order changed, as from [A, B] to [B, A], the
    // whole model is reset.
    const bool prefix
        = m_items.size() <= items.size() && std::equal(m_items.cbegin(), m_items.cend(), items.cbegin());
    if (!prefix) {
        beginResetModel();
        m_items = items;
        lookAll();
        endResetModel();
        return;
    }
    if (items.size() > m_items.size()) {
        // The last row is inclusive: growing from 2 to 5 items announces rows 2 to 4. The length
        // is read before m_items is replaced below.
        beginInsertRows({}, int(m_items.size()), int(items.size()) - 1);
        for (qsizetype row = m_items.size(); row < items.size(); ++row) {
            m_looks.append(lookOf(*items[row]));
            m_shownSent.append(items[row]->sentBytes);
        }
        m_items = items;
        endInsertRows();
    }
    // Starts from m_tellAll because a change of anyActive alters the retry role without altering
    // any item.
    bool otherLook = m_tellAll;
    bool moved = false;
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        otherLook = otherLook || lookOf(*m_items[row]) != m_looks[row];
        moved = moved || m_items[row]->sentBytes != m_shownSent[row];
    }
    if (otherLook)
        m_pacer.showNow();
    else if (moved)
        m_pacer.offer();
}

// Announces the rows that differ from what was last told, or all of them while m_tellAll is set.
// It compares at the time it runs, so several paced syncs end in one signal per row carrying the
// latest values.
void UploadItemListModel::tellChangedRows()
{
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        const RowLook look = lookOf(*m_items[row]);
        const qint64 sent = m_items[row]->sentBytes;
        if (!m_tellAll && look == m_looks[row] && sent == m_shownSent[row])
            continue;
        // The record is updated before the signal, so the same change is not announced again by a
        // later pass.
        m_looks[row] = look;
        m_shownSent[row] = sent;
        Q_EMIT dataChanged(index(int(row)), index(int(row)));
    }
    m_tellAll = false;
}

UploadItemPtr UploadItemListModel::itemAt(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items[row] : nullptr;
}

int UploadItemListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant UploadItemListModel::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1, for which itemAt gives null, and the result is an empty
    // QVariant.
    const UploadItemPtr item = itemAt(index.row());
    if (!item || index.column() != 0)
        return {};
    const UploadItem& it = *item;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return uploadDisplayEntry(it, m_rootId, m_targetPath).name;
    case SizeTextRole:
        // Uses the display entry's size, so after the upload it is the size of the uploaded entry,
        // whereas the sent-of-total text below keeps to the source's size.
        return formatBytes(uploadDisplayEntry(it, m_rootId, m_targetPath).sizeBytes);
    case StatusRole:
        return int(it.status);
    case StatusLabelRole:
        return uploadItemStatusLabel(it.status);
    case ErrorRole:
        return it.error.value_or(QString());
    case SubtitleRole: {
        QString subtitle = formatBytes(uploadDisplayEntry(it, m_rootId, m_targetPath).sizeBytes) + kSeparator
            + uploadItemStatusLabel(it.status);
        if (it.error && !it.error->isEmpty())
            subtitle += kSeparator + *it.error;
        return subtitle;
    }
    case ProgressRole:
        return uploadFraction(it);
    case PercentRole:
        // Rounded to the nearest whole number: a fraction of 0.376 gives 38.
        return currentTranslations()->transfers().percent(qint64(std::lround(uploadFraction(it) * 100)));
    case ActiveRole:
        return isActiveUploadStatus(it.status);
    case ExtensionRole: {
        const QString extension = uploadDisplayEntry(it, m_rootId, m_targetPath).extension;
        return extension.isEmpty() ? currentTranslations()->browser().fileBadge() : extension.toUpper();
    }
    case SentOfTotalRole:
        return currentTranslations()->transfers().progressOf(
            formatBytes(it.sentBytes), formatBytes(it.source->size()));
    case CanRetryRole:
        // Depends on m_anyActive as well as on the item, which is why sync() has every row
        // announced when that flag flips.
        return it.status == UploadItemStatus::failed && !m_anyActive;
    case HasMenuRole:
        return it.status == UploadItemStatus::uploaded && it.uploadedEntry.has_value();
    default:
        return {};
    }
}

QHash<int, QByteArray> UploadItemListModel::roleNames() const
{
    // QML delegates reach the roles by these names, so a renamed entry breaks the bindings that
    // use it.
    return {
        { NameRole, "name" },
        { SizeTextRole, "sizeText" },
        { StatusRole, "status" },
        { StatusLabelRole, "statusLabel" },
        { ErrorRole, "errorText" },
        { SubtitleRole, "subtitle" },
        { ProgressRole, "progress" },
        { PercentRole, "percentText" },
        { ActiveRole, "active" },
        { ExtensionRole, "extension" },
        { SentOfTotalRole, "sentOfTotal" },
        { CanRetryRole, "canRetry" },
        { HasMenuRole, "hasMenu" },
    };
}

} // namespace wendaro
