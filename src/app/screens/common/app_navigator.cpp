/*
 * Keeps the stack of open routes and lets a coroutine wait for the answer of the one it opened.
 * Both push() and open() go through insert(), which appends the route and ties its closed signal
 * to remove(). Closing therefore drives everything: back() and dismissAll() only dismiss, and the
 * signal then takes the route off the stack, updates the covering index and schedules the
 * deletion.
 */
#include "screens/common/app_navigator.h"

#include "core/async/completion_signal.h"

#include <memory>

namespace wendaro {

AppNavigator::AppNavigator(QObject* parent)
    : QObject(parent)
    , m_routes(new AppRouteList(this))
{
}

AppNavigator::~AppNavigator()
{
    // The list is a child object that is still alive here, so the routes close normally and
    // coroutines waiting in open() complete without a result.
    dismissAll();
}

AppRoute* AppNavigator::push(AppRoute::Kind kind, const QString& view, QObject* state, bool dismissible,
    std::optional<RouteTransition> transition)
{
    return insert(new AppRoute(kind, view, state, dismissible, this), transition);
}

AppRoute* AppNavigator::insert(AppRoute* route, std::optional<RouteTransition> transition)
{
    if (route->kind() == AppRoute::Kind::page)
        route->setTransition(transition.value_or(pageTransitionFor(route->view())));
    m_routes->append(route);
    connect(route, &AppRoute::closed, this, [this, route] { remove(route); });
    connect(route, &AppRoute::arrivedChanged, this, &AppNavigator::updateCovering);
    Q_EMIT routesChanged();
    Q_EMIT routeOpened(route);
    return route;
}

QCoro::Task<std::optional<QVariant>> AppNavigator::open(AppRoute::Kind kind, QString view, QObject* state,
    bool dismissible, std::optional<RouteTransition> transition)
{
    auto* route = new AppRoute(kind, view, state, dismissible, this);
    // The route is deleted soon after it closes (with the navigator at the latest), and may
    // be answered before this coroutine waits (a scripted answer): its result is taken as it
    // closes, and the wait does not depend on the route.
    auto outcome = std::make_shared<std::optional<QVariant>>();
    CompletionSignal closed;
    // Connected before insert(), because a routeOpened handler may close the route at once and the
    // signal would otherwise be missed.
    connect(route, &AppRoute::closed, route, [outcome, route, closed]() mutable {
        *outcome = route->result();
        closed.complete();
    });
    insert(route, transition);
    co_await closed;
    co_return *outcome;
}

void AppNavigator::setMounted(bool mounted)
{
    if (mounted == m_mounted)
        return;
    m_mounted = mounted;
    Q_EMIT mountedChanged();
}

bool AppNavigator::back()
{
    AppRoute* route = top();
    if (!route || !route->dismissible())
        return false;
    route->dismiss();
    return true;
}

void AppNavigator::dismissAll()
{
    // Each dismissal removes its route synchronously through closed, which is what shortens the
    // list and ends the loop.
    while (!routes().isEmpty())
        routes().last()->dismiss(true);
}

void AppNavigator::remove(AppRoute* route)
{
    if (!m_routes->remove(route))
        return;
    updateCovering();
    Q_EMIT routesChanged();
    // Deferred because the route is still emitting closed() when this runs.
    route->deleteLater();
}

void AppNavigator::updateCovering()
{
    // Searches down from the top: with arrived pages at 0 and 1 and a dialog at 2, the answer is
    // 1; while page 1 is still coming in, it is 0. An empty stack gives -1.
    int covering = int(routes().size()) - 1;
    while (covering >= 0
        && !(routes().at(covering)->kind() == AppRoute::Kind::page && routes().at(covering)->arrived()))
        --covering;
    if (covering == m_coveringIndex)
        return;
    m_coveringIndex = covering;
    Q_EMIT coveringIndexChanged();
}

} // namespace wendaro
