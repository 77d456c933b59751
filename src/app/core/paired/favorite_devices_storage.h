#pragma once

#include "core/persistence/persistence_service.h"
#include "core/records/favorite_device.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace wendaro {

inline constexpr char kFavoriteDevicesKey[] = "devices";

// The paired devices stored under "devices", one JSON text per entry, in list order; an
// absent key is an empty list. A text that does not decode is skipped (logged), so one bad
// entry does not cost the others.
QList<FavoriteDevice> readFavoriteDevices(const PersistenceService& persistence);

// Replaces the stored list; completes when the store has written it.
QCoro::Task<void> persistFavoriteDevices(
    PersistenceService& persistence, const QList<FavoriteDevice>& devices);

} // namespace wendaro
