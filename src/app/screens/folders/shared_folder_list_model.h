/*
 * Declares a flat list model that holds its own copy of the shared roots for QML. Its contents
 * change only through reset, which replaces them as a whole, and count follows the held list.
 */
#pragma once

#include "core/settings/shared_root.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The rows of the shared-folders list: one per shared root, in stored order.
class SharedFolderListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the shared-folders list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // Numbered from just above Qt::UserRole to stay clear of Qt's own roles.
    enum Role { rootIdRole = Qt::UserRole + 1, folderNameRole, folderPathRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_roots.size()); }
    const QList<SharedRoot>& roots() const { return m_roots; }
    // Does nothing when the roots equal those held.
    void reset(QList<SharedRoot> roots);

Q_SIGNALS:
    void countChanged();

private:
    QList<SharedRoot> m_roots;
};

} // namespace wendaro
