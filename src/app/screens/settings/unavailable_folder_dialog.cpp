/*
 * Opens the dialog for an unavailable folder through the navigator and waits for its answer. The
 * state's two actions close the route with a fixed string, which arrives here as a QVariant and is
 * returned as text. Callers compare these strings, so both sides must change together.
 */
#include "screens/settings/unavailable_folder_dialog.h"

#include "screens/common/close_route.h"

namespace wendaro {

UnavailableFolderDialogState::UnavailableFolderDialogState(SharedRoot root)
    : m_root(std::move(root))
{
}

void UnavailableFolderDialogState::remove()
{
    closeRoute(this, QStringLiteral("remove"));
}

void UnavailableFolderDialogState::reselect()
{
    closeRoute(this, QStringLiteral("reselect"));
}

QCoro::Task<std::optional<QString>> showUnavailableFolderDialog(AppNavigator& navigator, SharedRoot root)
{
    auto* state = new UnavailableFolderDialogState(std::move(root));
    auto opened = navigator.open(AppRoute::Kind::dialog, QStringLiteral("UnavailableFolderDialog"), state);
    const std::optional<QVariant> result = co_await opened;
    // No value means the dialog closed without either action, which stays distinct from an empty
    // string.
    if (!result)
        co_return std::nullopt;
    co_return result->toString();
}

} // namespace wendaro
