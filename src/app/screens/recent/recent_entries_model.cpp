/*
 * Serves one list row per history entry and works out its texts and icons from the stored entry
 * each time a role is asked for. New rows come in through update(), which gives the keyed base
 * class an id getter to match old rows with new ones and sameShown() to tell whether a kept row
 * must be redrawn. The selection is not stored here: the check mark is asked of the callback given
 * at construction, so refreshSelection() has to follow a change of the picks.
 */
#include "screens/recent/recent_entries_model.h"

#include "screens/common/screen_format.h"
#include "screens/recent/recent_entry_text.h"

namespace wendaro {

namespace {
const QString kDot = QStringLiteral(" \u2022 ");
} // namespace

RecentEntriesModel::RecentEntriesModel(std::function<bool(const QString&)> isSelected, QObject* parent)
    : KeyedListModel(parent)
    , m_isSelected(std::move(isSelected))
{
}

int RecentEntriesModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecentEntriesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const RecentEntryRow& row = m_rows.at(index.row());
    const RecentFileEntry& entry = row.entry;
    switch (role) {
    case EntryIdRole:
        return entry.id;
    case Qt::DisplayRole:
    case EntryNameRole:
        return entry.fileName;
    case EntryFolderRole:
        return entry.isFolder;
    case EntryExtensionRole:
        return extensionOf(entry.fileName);
    case EntryLeadRole:
        return leadText(row);
    case EntryActionIconRole:
        return recentActionIcon(entry.action);
    case EntryActionMirroredRole:
        return entry.action == RecentFileAction::openLocal;
    case EntryCountRole:
        return countText(entry);
    case EntrySelectedRole:
        return m_isSelected(entry.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentEntriesModel::roleNames() const
{
    return {
        { EntryIdRole, "entryId" },
        { EntryNameRole, "entryName" },
        { EntryFolderRole, "entryFolder" },
        { EntryExtensionRole, "entryExtension" },
        { EntryLeadRole, "entryLead" },
        { EntryActionIconRole, "entryActionIcon" },
        { EntryActionMirroredRole, "entryActionMirrored" },
        { EntryCountRole, "entryCount" },
        { EntrySelectedRole, "entrySelected" },
    };
}

const RecentEntryRow* RecentEntriesModel::rowOf(const QString& id) const
{
    // The result points into m_rows, so it holds only until the rows next change.
    for (const RecentEntryRow& row : m_rows) {
        if (row.entry.id == id)
            return &row;
    }
    return nullptr;
}

void RecentEntriesModel::update(QList<RecentEntryRow> rows)
{
    // Taken first because updateRows() works on m_rows itself. One row swapped for another leaves
    // the count equal and sends no countChanged.
    const int before = count();
    updateRows(
        m_rows, std::move(rows), [](const RecentEntryRow& row) { return row.entry.id; }, sameShown);
    if (count() != before)
        Q_EMIT countChanged();
}

bool RecentEntriesModel::sameShown(const RecentEntryRow& a, const RecentEntryRow& b)
{
    // Has to cover what data() shows apart from the id and the selection, or a changed row would
    // keep its old text. Comparing leadText() takes in the peer, the direction and the time as
    // formatted.
    return a.entry.fileName == b.entry.fileName && a.entry.isFolder == b.entry.isFolder
        && a.entry.action == b.entry.action && a.entry.count == b.entry.count && leadText(a) == leadText(b);
}

void RecentEntriesModel::refreshSelection()
{
    // Without rows the last index would be -1, which names no row.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), { EntrySelectedRole });
}

QString RecentEntriesModel::leadText(const RecentEntryRow& row)
{
    QString lead;
    if (row.showPeer)
        lead += shortenPeerName(row.peerName) + kDot;
    if (row.entry.direction == RecentFileDirection::incoming)
        lead += QStringLiteral("\u2193") + kDot;
    else if (row.entry.direction == RecentFileDirection::outgoing)
        lead += QStringLiteral("\u2191") + kDot;
    return lead + formatDateTime(row.entry.timestamp.toLocalTime()) + kDot;
}

QString RecentEntriesModel::countText(const RecentFileEntry& entry)
{
    return entry.count > 1 ? QStringLiteral("\u202F\u00D7") + QString::number(entry.count) : QString();
}

QString RecentEntriesModel::extensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers no dot (-1) and a leading dot (0): ".profile" gives nothing, while "a.tar.GZ" gives
    // "gz".
    return dot <= 0 ? QString() : fileName.mid(dot + 1).toLower();
}

} // namespace wendaro
