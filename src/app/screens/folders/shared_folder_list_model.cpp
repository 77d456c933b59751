/*
 * Maps the shared roots to list rows and swaps the whole list when the settings bring another one.
 * An equal list is dropped before the reset, so settings changes that leave the folders alone do
 * not rebuild the view's rows.
 */
#include "screens/folders/shared_folder_list_model.h"

namespace wendaro {

int SharedFolderListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_roots.size());
}

QVariant SharedFolderListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_roots.size())
        return {};
    const SharedRoot& root = m_roots[index.row()];
    switch (role) {
    case rootIdRole:
        return root.id;
    case folderNameRole:
        return root.displayName;
    case folderPathRole:
        return root.localPath;
    default:
        return {};
    }
}

QHash<int, QByteArray> SharedFolderListModel::roleNames() const
{
    return { { rootIdRole, "rootId" }, { folderNameRole, "folderName" }, { folderPathRole, "folderPath" } };
}

void SharedFolderListModel::reset(QList<SharedRoot> roots)
{
    if (roots == m_roots)
        return;
    // Compared before the move overwrites m_roots; renaming one of two roots resets the rows but
    // emits no countChanged.
    const bool countChanges = roots.size() != m_roots.size();
    beginResetModel();
    m_roots = std::move(roots);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

} // namespace wendaro
