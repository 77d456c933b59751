/*
 * Shows the name conflict dialog as a route and turns its outcome into an optional bool for the
 * awaiting caller. The two answers close the route with a value, while cancelling dismisses it
 * without one.
 */
#include "screens/common/overwrite_conflict_dialog.h"

#include "screens/common/close_route.h"

namespace wendaro {

OverwriteConflictDialogState::OverwriteConflictDialogState(QString names)
    : m_names(std::move(names))
{
}

void OverwriteConflictDialogState::replace()
{
    closeRoute(this, true);
}

void OverwriteConflictDialogState::keepBoth()
{
    closeRoute(this, false);
}

void OverwriteConflictDialogState::cancel()
{
    // The route is found through the QObject parent; under any other parent, cancelling does
    // nothing.
    if (auto* route = qobject_cast<AppRoute*>(parent()))
        route->dismiss(true);
}

QCoro::Task<std::optional<bool>> showOverwriteConflictDialog(AppNavigator& navigator, QString names)
{
    auto* state = new OverwriteConflictDialogState(std::move(names));
    auto opened
        = navigator.open(AppRoute::Kind::dialog, QStringLiteral("OverwriteConflictDialog"), state, false);
    const std::optional<QVariant> result = co_await opened;
    // An empty optional means no answer, which callers must keep apart from false, the answer that
    // keeps both.
    if (!result)
        co_return std::nullopt;
    co_return result->toBool();
}

} // namespace wendaro
