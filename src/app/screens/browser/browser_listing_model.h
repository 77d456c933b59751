#pragma once

#include "core/records/files_api/file_entry_dto.h"

#include <QAbstractListModel>
#include <QList>

namespace wendaro {

class FileBrowserPageState;

// The entries of the level shown, in the order its listing gave them, as rows: what each
// shows of the entry, of its selection and focus and of its download (the roles of
// FileBrowserEntryModel, which sorts and filters these rows).
class BrowserListingModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit BrowserListingModel(const FileBrowserPageState& page, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<FileEntryDto>& entries() const { return m_entries; }
    // The entry's name in lower case, as the filter and the sort compare it.
    const QString& lowerNameAt(int row) const { return m_lowerNames.at(row); }
    // The same keys in the same order only redraw the rows; anything else starts over.
    void setEntries(const QList<FileEntryDto>& entries);
    // Selection, focus, the folder being opened or a download changed.
    void refreshRowStates();

private:
    const FileBrowserPageState& m_page;
    QList<FileEntryDto> m_entries;
    QList<QString> m_lowerNames;
};

} // namespace wendaro
