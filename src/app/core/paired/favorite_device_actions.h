#pragma once

#include "core/records/favorite_device.h"

#include <QString>
#include <variant>

namespace wendaro {

// Replaces the entry with the same fingerprint in place (its id included), else appends.
struct SaveFavoriteDeviceAction {
    FavoriteDevice device;
};

// Sets the alias and address of the entry with that fingerprint; writes nothing when there
// is none or nothing would change.
struct UpdateFavoriteAddressAction {
    QString fingerprint;
    QString alias;
    QString ip;
    int port = 0;
};

// Removes every entry with that fingerprint.
struct RemoveFavoriteDeviceAction {
    QString fingerprint;
};

// Moves the entry at fromIndex so that it stands at toIndex (both indexes of the list
// before the move); indexes outside the list change nothing but still store.
struct MoveFavoriteDeviceAction {
    qsizetype fromIndex = 0;
    qsizetype toIndex = 0;
};

using FavoriteDeviceAction = std::variant<SaveFavoriteDeviceAction, UpdateFavoriteAddressAction,
    RemoveFavoriteDeviceAction, MoveFavoriteDeviceAction>;

} // namespace wendaro
