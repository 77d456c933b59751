#pragma once

#include "core/records/recent_file_entry.h"
#include "screens/common/keyed_list_model.h"

#include <functional>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// One row of the Recent tab as it reads: the entry, and the name of the device it was done
// with or on (already shortened) when the row is to show it.
struct RecentEntryRow {
    RecentFileEntry entry;
    QString peerName;
    bool showPeer = true;
};

// The rows of the Recent tab. Selection changes only repaint the check marks, and a new
// list of rows is brought in row by row, so the list keeps its place and its open menus while
// the user picks rows, uploads come in and devices come and go.
class RecentEntriesModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the Recent tab")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        EntryNameRole,
        EntryFolderRole,
        EntryExtensionRole,
        // The subtitle before the action's icon: peer, direction arrow and time.
        EntryLeadRole,
        EntryActionIconRole,
        // Mirrored in right-to-left text.
        EntryActionMirroredRole,
        // After the action's icon: a narrow space, "×" and the count when above one.
        EntryCountRole,
        EntrySelectedRole,
    };

    explicit RecentEntriesModel(std::function<bool(const QString&)> isSelected, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<RecentEntryRow>& rows() const { return m_rows; }
    const RecentEntryRow* rowOf(const QString& id) const;
    // Brings the rows to `rows` in place: the rows that stay keep their delegates (and a menu
    // open on one), only rows that came, went or moved are told, and a row whose text changed
    // is repainted. The same rows again tell the view nothing.
    void update(QList<RecentEntryRow> rows);
    void refreshSelection();

    // The pieces of a row's subtitle, for the view and its tests.
    static QString leadText(const RecentEntryRow& row);
    static QString countText(const RecentFileEntry& entry);
    // The lower-case part after the last dot; none when the only dot starts the name.
    static QString extensionOf(const QString& fileName);

Q_SIGNALS:
    void countChanged();

private:
    static bool sameShown(const RecentEntryRow& a, const RecentEntryRow& b);

    std::function<bool(const QString&)> m_isSelected;
    QList<RecentEntryRow> m_rows;
};

} // namespace wendaro
