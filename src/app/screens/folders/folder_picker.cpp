#include "screens/folders/folder_picker.h"

#include "screens/common/close_route.h"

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

void FolderPickerDialogState::choose(const QUrl& folder)
{
    if (folder.isLocalFile())
        closeRoute(this, folder.toLocalFile());
    else
        cancel();
}

void FolderPickerDialogState::cancel()
{
    if (auto* route = qobject_cast<AppRoute*>(parent()))
        route->dismiss(true);
}

FolderDialogPicker::FolderDialogPicker(AppNavigator& navigator)
    : m_navigator(&navigator)
{
}

QCoro::Task<std::optional<QString>> FolderDialogPicker::chooseDirectory()
{
    if (!m_navigator)
        co_return std::nullopt;
    auto opened = m_navigator->open(AppRoute::Kind::dialog, QStringLiteral("SharedFolderPickerDialog"),
        new FolderPickerDialogState, false);
    const std::optional<QVariant> result = co_await opened;
    if (!result || result->toString().isEmpty())
        co_return std::nullopt;
    co_return result->toString();
}

std::shared_ptr<FolderPicker> systemFolderPicker(AppNavigator& navigator)
{
    const QString picked = qEnvironmentVariable("WENDARO_TEST_PICKED_FOLDER");
    if (!picked.isEmpty())
        return std::make_shared<FixedFolderPicker>(picked);
    return std::make_shared<FolderDialogPicker>(navigator);
}

} // namespace wendaro
