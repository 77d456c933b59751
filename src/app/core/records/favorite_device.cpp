/*
 * Resolves a paired device's display name.
 */
#include "core/records/favorite_device.h"

namespace wendaro {

QString shownName(const FavoriteDevice& device)
{
    // Presence is tested first, since dereferencing an empty optional is undefined.
    return device.editedAlias && !device.editedAlias->isEmpty() ? *device.editedAlias : device.alias;
}

} // namespace wendaro
