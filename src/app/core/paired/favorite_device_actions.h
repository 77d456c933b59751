#pragma once

#include "core/records/favorite_device.h"

#include <optional>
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

// The user's choices for a paired device (its own name for it, the rights, hidden or not),
// put on the entry with that fingerprint as it stands when the action runs, so that an
// address or alias learnt while the user was choosing is kept; nothing when there is no such
// entry any more.
struct EditFavoriteDeviceAction {
    QString fingerprint;
    std::optional<QString> editedAlias;
    bool allowRead = true;
    bool allowWrite = true;
    bool hideDevice = false;
};

using FavoriteDeviceAction = std::variant<SaveFavoriteDeviceAction, UpdateFavoriteAddressAction,
    RemoveFavoriteDeviceAction, MoveFavoriteDeviceAction, EditFavoriteDeviceAction>;

} // namespace wendaro
