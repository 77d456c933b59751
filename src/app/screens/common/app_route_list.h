#pragma once

#include "screens/common/app_route.h"

#include <QAbstractListModel>
#include <QList>

namespace wendaro {

// The navigator's stack, bottom first, as the list the views show it from: opening or
// closing a route adds or removes that route's row only, so that the views of the routes
// beneath are not made again (a page under a dialog keeps its scroll position and what was
// typed into it). The one role, "route", is the AppRoute.
class AppRouteList : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    const QList<AppRoute*>& routes() const { return m_routes; }

    void append(AppRoute* route);
    // False when the route was not in the list.
    bool remove(AppRoute* route);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<AppRoute*> m_routes;
};

} // namespace wendaro
