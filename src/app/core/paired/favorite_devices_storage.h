#pragma once

#include "core/persistence/persistence_service.h"
#include "core/records/favorite_device.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace wendaro {

inline constexpr char kFavoriteDevicesKey[] = "devices";

// The paired devices stored under "devices", one JSON text per entry, in list order; an
// absent key, or a value of another kind (logged), is an empty list. A text that does not
// decode is left out of the list (logged), so one bad entry does not cost the others; it
// stays stored.
QList<FavoriteDevice> readFavoriteDevices(const PersistenceService& persistence);

// Replaces the stored list; completes when the store has written it. An entry read from a
// text that holds more than this version writes (a newer version's device type or members)
// is written back as that text while this version has not changed it, and over it once
// changed, keeping what this version does not know. The stored texts that do not decode are
// written back unchanged after the list's entries, except one that states the fingerprint
// of a device in the list (that device was paired again).
QCoro::Task<void> persistFavoriteDevices(
    PersistenceService& persistence, const QList<FavoriteDevice>& devices);

} // namespace wendaro
