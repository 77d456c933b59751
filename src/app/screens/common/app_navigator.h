#pragma once

#include "screens/common/app_route.h"
#include "screens/common/app_route_list.h"

#include <optional>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

namespace wendaro {

// Opens the application's pages, dialogs and sheets, one stack over the home shell, and
// hands each opener the result its route was closed with. The views show the stack; the
// state objects and the flows that await them never touch a view.
class AppNavigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the navigator")
    // The stack as a list model, for the view that shows each route.
    Q_PROPERTY(QAbstractItemModel* routeList READ routeList CONSTANT)
    Q_PROPERTY(wendaro::AppRoute* top READ top NOTIFY routesChanged)
    Q_PROPERTY(bool mounted READ isMounted WRITE setMounted NOTIFY mountedChanged)
    Q_PROPERTY(int coveringIndex READ coveringIndex NOTIFY coveringIndexChanged)
public:
    explicit AppNavigator(QObject* parent = nullptr);
    ~AppNavigator() override;

    // Opens a route over the others; `state` becomes the route's. The route leaves the
    // stack when it is closed. A page comes in with `transition`, or else with the one its
    // view has (pageTransitionFor); dialogs and sheets bring their own.
    AppRoute* push(AppRoute::Kind kind, const QString& view, QObject* state, bool dismissible = true,
        std::optional<RouteTransition> transition = std::nullopt);
    // Opens a route and completes with its result once it is closed; no result when it
    // was dismissed, or when the navigator went away first.
    QCoro::Task<std::optional<QVariant>> open(AppRoute::Kind kind, QString view, QObject* state,
        bool dismissible = true, std::optional<RouteTransition> transition = std::nullopt);

    const QList<AppRoute*>& routes() const { return m_routes->routes(); }
    QAbstractItemModel* routeList() const { return m_routes; }
    AppRoute* top() const { return routes().isEmpty() ? nullptr : routes().last(); }
    // The index of the top page that has arrived, or -1: pages are opaque and fill the
    // window, so the routes below it and the home shell are not seen, and the views stop
    // drawing (and animating) them.
    int coveringIndex() const { return m_coveringIndex; }

    // Whether a view shows the stack: flows show nothing while none does.
    bool isMounted() const { return m_mounted; }
    void setMounted(bool mounted);

    // The back action: dismisses the top route when it lets itself be dismissed.
    Q_INVOKABLE bool back();
    // Dismisses every route, dismissible or not (the application is closing).
    void dismissAll();

Q_SIGNALS:
    void routesChanged();
    void mountedChanged();
    void coveringIndexChanged();
    // A route was opened; tests answer it from here.
    void routeOpened(wendaro::AppRoute* route);

private:
    AppRoute* insert(AppRoute* route, std::optional<RouteTransition> transition);
    void remove(AppRoute* route);
    void updateCovering();

    AppRouteList* m_routes = nullptr;
    bool m_mounted = false;
    int m_coveringIndex = -1;
};

} // namespace wendaro
