/*
 * Asks for local files in a dialog titled in the current language and wraps each chosen path as a
 * LocalPickedFile. The order of the paths is kept, and an empty choice gives an empty list.
 */
#include "screens/uploads/file_dialog_picker.h"

#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

namespace wendaro {

FileDialogPicker::FileDialogPicker(AppNavigator& navigator)
    : m_navigator(&navigator)
{
}

QCoro::Task<QList<PickedFilePtr>> FileDialogPicker::pickLocalFiles()
{
    auto asked = chooseLocalFiles(m_navigator, currentTranslations()->browser().addFilesToUpload());
    const QStringList paths = co_await asked;
    QList<PickedFilePtr> picked;
    for (const QString& path : paths)
        picked.append(std::make_shared<LocalPickedFile>(path));
    co_return picked;
}

} // namespace wendaro
