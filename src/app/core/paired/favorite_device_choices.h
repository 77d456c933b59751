#pragma once

#include "core/records/favorite_device.h"

#include <optional>
#include <QString>

namespace wendaro {

// What the person chooses for a paired device in its dialog: their own name for it, the
// rights this device grants it, and whether it is hidden from the lists.
struct FavoriteDeviceChoices {
    std::optional<QString> editedAlias;
    bool allowRead = true;
    bool allowWrite = true;
    bool hideDevice = false;
};

FavoriteDeviceChoices choicesOf(const FavoriteDevice& device);
// The entry with the choices put on it; every other field as it was.
FavoriteDevice withChoices(FavoriteDevice device, const FavoriteDeviceChoices& choices);

} // namespace wendaro
