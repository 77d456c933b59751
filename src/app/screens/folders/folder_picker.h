#pragma once

#include "screens/common/local_path_dialogs.h"

#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

namespace wendaro {

// Asks the user for a folder of this computer: its path, or nothing when cancelled.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    virtual QCoro::Task<std::optional<QString>> chooseDirectory() = 0;
};

// chooseDirectory through the folder dialog shown by the navigator.
class FolderDialogPicker : public FolderPicker {
public:
    explicit FolderDialogPicker(AppNavigator& navigator);

    QCoro::Task<std::optional<QString>> chooseDirectory() override;

private:
    QPointer<AppNavigator> m_navigator;
};

// The picker the pages use: the folder dialog, or, where the environment names a folder in
// WENDARO_TEST_PICKED_FOLDER (end-to-end runs of the program, which cannot answer a dialog
// of the desktop), that folder without asking.
std::shared_ptr<FolderPicker> systemFolderPicker(AppNavigator& navigator);

} // namespace wendaro
