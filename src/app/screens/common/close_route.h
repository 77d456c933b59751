#pragma once

#include <QObject>
#include <QVariant>

namespace wendaro {

// Closes the route that shows `state` with a result and hands it to whoever opened the
// route; nothing happens once the route is closed (a late Enter key, a second click).
void closeRoute(QObject* state, const QVariant& result);
// Whether the route that shows `state` is still open.
bool isRouteShown(const QObject* state);

} // namespace wendaro
