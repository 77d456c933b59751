/*
 * Builds the page state, hands it to the navigator as a route and suspends until that route is
 * done. The caller's hook runs before the route is opened, so its wiring is in place first.
 */
#include "screens/browser/file_browser_opener.h"

#include "screens/browser/file_browser_page_state.h"

#include <QPointer>

namespace wendaro {

QCoro::Task<void> openFileBrowserPage(ProviderContainer& container, AppNavigator& navigator,
    SnackBarService& snackBar, BrowseSession session, std::optional<QString> initialRootId,
    QString initialRelativePath, std::function<void(FileBrowserPageState&)> onOpened)
{
    auto* state = new FileBrowserPageState(container, navigator, snackBar,
        FileBrowserPage { std::move(session), std::move(initialRootId), std::move(initialRelativePath) });
    if (onOpened)
        onOpened(*state);
    const QPointer<FileBrowserPageState> page(state);
    // The page handles the back action itself (selection, filter, levels, the close question).
    auto opened = navigator.open(AppRoute::Kind::page, QString::fromLatin1(kFileBrowserView), state, false);
    // Relies on the navigator having made the route the state's parent by now. Connecting before
    // the await lets the close dispose the page.
    if (auto* route = qobject_cast<AppRoute*>(state->parent()))
        QObject::connect(route, &AppRoute::closed, state, [page] {
            if (page)
                page->dispose();
        });
    co_await opened;
}

} // namespace wendaro
