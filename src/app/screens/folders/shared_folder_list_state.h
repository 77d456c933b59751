#pragma once

#include "core/providers/provider_container.h"
#include "hosting/roots/shared_folder_editing.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"
#include "screens/folders/folder_picker.h"
#include "screens/folders/shared_folder_list_model.h"

#include <memory>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The folders this computer shares, with "Add folder" and a remove button per row; where
// rows open their folder (the settings), a tap shows it in the file manager, or offers to
// remove or choose again a folder that cannot be reached.
class SharedFolderListState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the page that shows the list")
    Q_PROPERTY(wendaro::SharedFolderListModel* folders READ folders CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(bool rowsOpenFolder READ rowsOpenFolder CONSTANT)
public:
    struct Services {
        ProviderContainer* container = nullptr;
        AppNavigator* navigator = nullptr;
        SnackBarService* snackBar = nullptr;
        // None: systemFolderPicker.
        std::shared_ptr<FolderPicker> picker;
    };

    SharedFolderListState(Services services, bool rowsOpenFolder, QObject* parent = nullptr);

    SharedFolderListModel* folders() { return &m_folders; }
    bool empty() const { return m_folders.count() == 0; }
    bool rowsOpenFolder() const { return m_rowsOpenFolder; }

    Q_INVOKABLE void addFolder();
    Q_INVOKABLE void removeFolder(const QString& rootId);
    Q_INVOKABLE void openFolder(const QString& rootId);

    // A second "Add folder" while the picker of the first is open does nothing.
    QCoro::Task<void> addFolderAction();
    QCoro::Task<void> removeFolderAction(QString rootId);
    // Nothing where rows do not open their folder.
    QCoro::Task<void> openFolderAction(QString rootId);

Q_SIGNALS:
    void emptyChanged();

private:
    std::shared_ptr<SharedFolderPrompts> prompts();
    void launch(QCoro::Task<void> task, const QString& action);

    ProviderContainer& m_container;
    QPointer<AppNavigator> m_navigator;
    QPointer<SnackBarService> m_snackBar;
    std::shared_ptr<FolderPicker> m_picker;
    SharedFolderListModel m_folders;
    bool m_rowsOpenFolder;
    bool m_adding = false;
};

} // namespace wendaro
