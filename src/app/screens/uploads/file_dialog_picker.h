#pragma once

#include "screens/common/local_path_dialogs.h"
#include "transfers/uploads/upload_pickers.h"

#include <QPointer>

namespace wendaro {

// pickLocalFiles through the toolkit's file dialog shown by the navigator.
class FileDialogPicker : public LocalFilesPicker {
public:
    explicit FileDialogPicker(AppNavigator& navigator);

    QCoro::Task<QList<PickedFilePtr>> pickLocalFiles() override;

private:
    QPointer<AppNavigator> m_navigator;
};

} // namespace wendaro
