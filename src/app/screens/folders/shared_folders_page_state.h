#pragma once

#include "screens/folders/shared_folder_list_state.h"

#include <optional>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The page that asks for a first shared folder: its list, and "Done", which closes the page
// once a folder is shared. The close button closes it at any time. Its rows open their folder
// only when opened from the settings.
class SharedFoldersPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through openSharedFoldersPage")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(wendaro::SharedFolderListState* list READ list CONSTANT)
    Q_PROPERTY(bool canFinish READ canFinish NOTIFY canFinishChanged)
public:
    // Without a title the page names the application.
    SharedFoldersPageState(SharedFolderListState::Services services, std::optional<QString> title,
        bool rowsOpenFolder = false, QObject* parent = nullptr);

    QString title() const;
    SharedFolderListState* list() { return &m_list; }
    bool canFinish() const { return !m_list.empty(); }

    Q_INVOKABLE void done();
    Q_INVOKABLE void close();

Q_SIGNALS:
    void canFinishChanged();

private:
    std::optional<QString> m_title;
    SharedFolderListState m_list;
};

} // namespace wendaro
