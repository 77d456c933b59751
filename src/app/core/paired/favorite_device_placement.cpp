/*
 * Moves entries of the paired list by the ids of their neighbours, so that a move still fits a
 * list that has changed since it was asked for. moveNextToFor turns two indexes into such a move,
 * and placedNextTo carries it out on the list it is given later.
 */
#include "core/paired/favorite_device_placement.h"

namespace wendaro {

namespace {

qsizetype indexOfId(const QList<FavoriteDevice>& devices, const QString& id)
{
    for (qsizetype i = 0; i < devices.size(); ++i) {
        if (devices[i].id == id) {
            return i;
        }
    }
    return -1;
}

} // namespace

std::optional<QList<FavoriteDevice>> placedNextTo(
    const QList<FavoriteDevice>& devices, const MoveFavoriteDeviceNextToAction& move)
{
    const qsizetype from = indexOfId(devices, move.id);
    if (from < 0) {
        return std::nullopt;
    }
    QList<FavoriteDevice> next = devices;
    // Taken out before the neighbours are looked up, so the indexes found below already fit the
    // list it goes back into.
    FavoriteDevice moved = next.takeAt(from);
    qsizetype at = -1;
    if (!move.after) {
        at = 0;
    } else if (const qsizetype after = indexOfId(next, *move.after); after >= 0) {
        at = after + 1;
    } else if (!move.before) {
        // `after` is gone and no `before` was named: the entry was meant to be last.
        at = next.size();
    } else if (const qsizetype before = indexOfId(next, *move.before); before >= 0) {
        at = before;
    }
    if (at < 0) {
        return std::nullopt;
    }
    next.insert(at, std::move(moved));
    return next;
}

std::optional<MoveFavoriteDeviceNextToAction> moveNextToFor(
    const QList<FavoriteDevice>& devices, qsizetype from, qsizetype to)
{
    if (from < 0 || from >= devices.size() || to < 0 || to >= devices.size()) {
        return std::nullopt;
    }
    QList<FavoriteDevice> order = devices;
    order.move(from, to);
    // In [A, B, C], from 0 to 2 gives the order [B, C, A]: A after C, with no `before`.
    MoveFavoriteDeviceNextToAction move { order[to].id, std::nullopt, std::nullopt };
    if (to > 0) {
        move.after = order[to - 1].id;
    }
    if (to + 1 < order.size()) {
        move.before = order[to + 1].id;
    }
    return move;
}

} // namespace wendaro
