/*
 * Stores the routes as a flat list model, announcing each insertion and removal as a single row so
 * that attached views keep their other rows.
 */
#include "screens/common/app_route_list.h"

namespace wendaro {

namespace {
constexpr int kRouteRole = Qt::UserRole + 1;
} // namespace

void AppRouteList::append(AppRoute* route)
{
    // The new row is the old size: with two routes on the stack, the third goes in as row 2.
    const int row = int(m_routes.size());
    beginInsertRows({}, row, row);
    m_routes.append(route);
    endInsertRows();
}

bool AppRouteList::remove(AppRoute* route)
{
    const int row = int(m_routes.indexOf(route));
    if (row < 0)
        return false;
    beginRemoveRows({}, row, row);
    m_routes.removeAt(row);
    endRemoveRows();
    return true;
}

int AppRouteList::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row of this list, and rows have no children.
    return parent.isValid() ? 0 : int(m_routes.size());
}

QVariant AppRouteList::data(const QModelIndex& index, int role) const
{
    if (role != kRouteRole
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return QVariant::fromValue(m_routes.at(index.row()));
}

QHash<int, QByteArray> AppRouteList::roleNames() const
{
    return { { kRouteRole, QByteArrayLiteral("route") } };
}

} // namespace wendaro
