/*
 * Supplies the two ways a folder is chosen, one asking through a dialog and one answering a fixed
 * path, and picks between them from the environment.
 */
#include "screens/folders/folder_picker.h"

namespace wendaro {

namespace {

class FixedFolderPicker : public FolderPicker {
public:
    explicit FixedFolderPicker(QString path)
        : m_path(std::move(path))
    {
    }

    QCoro::Task<std::optional<QString>> chooseDirectory() override
    {
        const QString path = m_path;
        co_return path;
    }

private:
    QString m_path;
};

} // namespace

FolderDialogPicker::FolderDialogPicker(AppNavigator& navigator)
    : m_navigator(&navigator)
{
}

QCoro::Task<std::optional<QString>> FolderDialogPicker::chooseDirectory()
{
    // The navigator is held by a QPointer, so it reads as null here once destroyed.
    return chooseLocalFolder(m_navigator);
}

std::shared_ptr<FolderPicker> systemFolderPicker(AppNavigator& navigator)
{
    const QString picked = qEnvironmentVariable("WENDARO_TEST_PICKED_FOLDER");
    // A variable set to an empty text counts as unset.
    if (!picked.isEmpty())
        return std::make_shared<FixedFolderPicker>(picked);
    return std::make_shared<FolderDialogPicker>(navigator);
}

} // namespace wendaro
