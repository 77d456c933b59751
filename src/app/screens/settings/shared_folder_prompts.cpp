#include "screens/settings/shared_folder_prompts.h"

#include "screens/settings/unavailable_folder_dialog.h"

#include <QPointer>

namespace wendaro {

SharedFolderPrompts sharedFolderPrompts(const QObject* page, AppNavigator& navigator,
    SnackBarService& snackBar, std::function<QCoro::Task<std::optional<QString>>()> chooseDirectory)
{
    const QPointer<const QObject> shown(page);
    const QPointer<AppNavigator> asker(&navigator);
    const QPointer<SnackBarService> bar(&snackBar);
    SharedFolderPrompts prompts;
    prompts.chooseDirectory = std::move(chooseDirectory);
    prompts.isShown = [shown] { return !shown.isNull(); };
    prompts.showError = [bar](QString text) {
        if (bar)
            bar->showErrorSnackBar(text);
    };
    prompts.unavailableFolderDialog = [asker](SharedRoot root) -> QCoro::Task<std::optional<QString>> {
        if (!asker)
            co_return std::nullopt;
        auto asked = showUnavailableFolderDialog(*asker, std::move(root));
        const std::optional<QString> answer = co_await asked;
        co_return answer;
    };
    return prompts;
}

} // namespace wendaro
