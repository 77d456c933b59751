/*
 * Finds a state object's route through its QObject parent, which AppRoute's constructor sets; a
 * state without such a parent is ignored and counts as not shown.
 */
#include "screens/common/close_route.h"

#include "screens/common/app_route.h"

namespace wendaro {

void closeRoute(QObject* state, const QVariant& result)
{
    if (auto* route = state ? qobject_cast<AppRoute*>(state->parent()) : nullptr)
        route->closeWith(result);
}

bool isRouteShown(const QObject* state)
{
    const auto* route = state ? qobject_cast<const AppRoute*>(state->parent()) : nullptr;
    return route && route->shown();
}

} // namespace wendaro
