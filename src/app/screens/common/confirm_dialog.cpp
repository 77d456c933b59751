/*
 * Asks a yes/no question as a dialog route and waits for the answer. The view calls answer(),
 * closeRoute() passes the bool to the route, and showConfirmDialog resumes with it.
 */
#include "screens/common/confirm_dialog.h"

#include "screens/common/app_route.h"
#include "screens/common/close_route.h"

namespace wendaro {

ConfirmDialogState::ConfirmDialogState(QString title, QString message)
    : m_title(std::move(title))
    , m_message(std::move(message))
{
}

void ConfirmDialogState::answer(bool confirmed)
{
    closeRoute(this, confirmed);
}

QCoro::Task<std::optional<bool>> showConfirmDialog(
    AppNavigator& navigator, QString title, QString message, CancelTokenPtr withdrawn)
{
    // Checked first because the connection below hears only a cancellation that comes later.
    if (isCanceled(withdrawn))
        co_return std::nullopt;
    auto* state = new ConfirmDialogState(std::move(title), std::move(message));
    // The task starts running at once, up to its first wait, so the route already exists when
    // open() returns.
    auto opened = navigator.open(AppRoute::Kind::dialog, QStringLiteral("ConfirmDialog"), state);
    // The route is on the stack by now, as the state's parent.
    if (auto* route = qobject_cast<AppRoute*>(state->parent()); route && withdrawn)
        QObject::connect(withdrawn.get(), &CancelToken::canceled, route, [route] { route->dismiss(true); });
    const std::optional<QVariant> result = co_await opened;
    if (!result)
        co_return std::nullopt;
    co_return result->toBool();
}

} // namespace wendaro
