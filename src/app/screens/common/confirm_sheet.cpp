/*
 * Shows a sheet with a single action and waits until its route closes. confirm() closes the route
 * with true, which showConfirmSheet reads back from the navigator.
 */
#include "screens/common/confirm_sheet.h"

#include "screens/common/close_route.h"

namespace wendaro {

ConfirmSheetState::ConfirmSheetState(QString title, QString message, QString actionLabel, bool error)
    : m_title(std::move(title))
    , m_message(std::move(message))
    , m_actionLabel(std::move(actionLabel))
    , m_error(error)
{
}

void ConfirmSheetState::confirm()
{
    closeRoute(this, true);
}

QCoro::Task<std::optional<bool>> showConfirmSheet(AppNavigator& navigator, ConfirmSheetOptions options)
{
    // Created without a parent; the route that open() makes takes ownership.
    auto* state = new ConfirmSheetState(
        std::move(options.title), std::move(options.message), std::move(options.actionLabel), options.error);
    auto opened = navigator.open(AppRoute::Kind::sheet, QStringLiteral("ConfirmSheet"), state);
    const std::optional<QVariant> result = co_await opened;
    // A false result is folded into none, so callers see either true or nothing.
    if (!result || !result->toBool())
        co_return std::nullopt;
    co_return true;
}

} // namespace wendaro
