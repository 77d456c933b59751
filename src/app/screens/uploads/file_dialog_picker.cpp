#include "screens/uploads/file_dialog_picker.h"

#include "screens/common/close_route.h"
#include "translations/locale_settings.h"

namespace wendaro {

QString UploadFileDialogState::title() const
{
    return currentTranslations()->browser().addFilesToUpload();
}

void UploadFileDialogState::choose(const QList<QUrl>& files)
{
    QStringList paths;
    for (const QUrl& file : files)
        if (file.isLocalFile())
            paths.append(file.toLocalFile());
    closeRoute(this, paths);
}

void UploadFileDialogState::cancel()
{
    if (auto* route = qobject_cast<AppRoute*>(parent()))
        route->dismiss(true);
}

FileDialogPicker::FileDialogPicker(AppNavigator& navigator)
    : m_navigator(&navigator)
{
}

QCoro::Task<QList<PickedFilePtr>> FileDialogPicker::pickLocalFiles()
{
    QList<PickedFilePtr> picked;
    if (!m_navigator)
        co_return picked;
    auto opened = m_navigator->open(
        AppRoute::Kind::dialog, QStringLiteral("UploadFileDialog"), new UploadFileDialogState, false);
    const std::optional<QVariant> result = co_await opened;
    if (!result)
        co_return picked;
    for (const QString& path : result->toStringList())
        picked.append(std::make_shared<LocalPickedFile>(path));
    co_return picked;
}

} // namespace wendaro
