#pragma once

#include "core/records/favorite_device.h"

#include <optional>
#include <QString>

namespace wendaro {

// What the person chooses for a paired device in its dialog: their own name for it, the
// rights this device grants it, and whether it is hidden from the lists. A choice left
// unset is one the person did not make: the entry keeps its own.
struct FavoriteDeviceChoices {
    // Set to none: the device goes back to the name it gave itself.
    std::optional<std::optional<QString>> editedAlias;
    std::optional<bool> allowRead;
    std::optional<bool> allowWrite;
    std::optional<bool> hideDevice;

    bool operator==(const FavoriteDeviceChoices&) const = default;
};

// Every choice as the entry holds it.
FavoriteDeviceChoices choicesOf(const FavoriteDevice& device);
// Only the choices in which `edited` differs from `shown`, the entry as the dialog opened on it;
// the two rights count as one choice.
FavoriteDeviceChoices changedChoices(const FavoriteDevice& shown, const FavoriteDevice& edited);
// The later choices over the earlier ones; a choice the later ones leave unset keeps the earlier.
FavoriteDeviceChoices mergedChoices(const FavoriteDeviceChoices& earlier, const FavoriteDeviceChoices& later);
// The entry with the choices that are set put on it; every other field as it was.
FavoriteDevice withChoices(FavoriteDevice device, const FavoriteDeviceChoices& choices);

} // namespace wendaro
