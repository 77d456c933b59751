/*
 * Holds one route's life from entrance to closing. closeWith() and dismiss() both end in finish(),
 * which lets only the first of them count and announces it through closed().
 */
#include "screens/common/app_route.h"

#include "screens/common/motion_values.h"

namespace wendaro {

AppRoute::AppRoute(Kind kind, QString view, QObject* state, bool dismissible, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_view(std::move(view))
    , m_state(state)
    , m_dismissible(dismissible)
{
    if (state)
        state->setParent(this);
}

QVariantList AppRoute::transitionCurve() const
{
    return bezierCurveOf(m_transition.motion.curve);
}

bool AppRoute::takeEntrance()
{
    const bool moves
        = m_transition.style != RouteTransition::Style::immediate && m_transition.motion.durationMs > 0;
    const bool first = !m_entered;
    // The first call uses up the entrance even when the route does not move.
    m_entered = true;
    return moves && first;
}

void AppRoute::markArrived()
{
    if (m_arrived)
        return;
    m_arrived = true;
    Q_EMIT arrivedChanged();
}

void AppRoute::closeWith(const QVariant& result)
{
    finish(result);
}

void AppRoute::dismiss(bool force)
{
    if (m_dismissible || force)
        finish(std::nullopt);
}

void AppRoute::finish(std::optional<QVariant> result)
{
    if (!shown())
        return;
    // Result and state are set before the signal, because listeners read result() while closed()
    // is being emitted.
    m_result = std::move(result);
    m_shown = false;
    Q_EMIT closed();
}

} // namespace wendaro
