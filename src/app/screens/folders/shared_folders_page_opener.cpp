/*
 * Builds the page's state from the given services and waits for the navigator to finish with the
 * route.
 */
#include "screens/folders/shared_folders_page_opener.h"

#include "screens/folders/shared_folders_page_state.h"

namespace wendaro {

QCoro::Task<void> openSharedFoldersPage(ProviderContainer& container, AppNavigator& navigator,
    SnackBarService& snackBar, std::optional<QString> title, std::shared_ptr<FolderPicker> picker,
    bool rowsOpenFolder, std::optional<RouteTransition> transition)
{
    // Filled in the order Services declares its fields. A null picker is passed on as it is, and
    // the list state then falls back to the system one.
    SharedFolderListState::Services services { &container, &navigator, &snackBar, std::move(picker) };
    auto* state = new SharedFoldersPageState(std::move(services), std::move(title), rowsOpenFolder);
    auto opened = navigator.open(
        AppRoute::Kind::page, QString::fromLatin1(kSharedFoldersView), state, true, transition);
    co_await opened;
}

} // namespace wendaro
