#pragma once

#include "core/paired/favorite_device_actions.h"
#include "core/records/favorite_device.h"

#include <optional>
#include <QList>

namespace wendaro {

// The list with the entry moved next to its neighbours as the move names them, or nothing
// when the entry is gone or no neighbour gives it a place. Moving again by the same action
// leaves the list as the first move left it.
std::optional<QList<FavoriteDevice>> placedNextTo(
    const QList<FavoriteDevice>& devices, const MoveFavoriteDeviceNextToAction& move);

// The move that puts the entry at `from` at the final index `to`, by the ids of the entries
// it ends up between; none when an index lies outside the list.
std::optional<MoveFavoriteDeviceNextToAction> moveNextToFor(
    const QList<FavoriteDevice>& devices, qsizetype from, qsizetype to);

} // namespace wendaro
