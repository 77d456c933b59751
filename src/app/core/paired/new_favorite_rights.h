#pragma once

#include "core/records/favorite_device.h"

#include <optional>

namespace wendaro {

// A new entry's rights and display choices, the same rule on both sides of the handshake:
// taken over from the existing entry of that fingerprint when there is one, else read on,
// write by the setting defaultAllowWrite, shown, no edited name. A device that cannot host
// grants no rights at all.
FavoriteDevice withNewEntryRights(FavoriteDevice entry, const std::optional<FavoriteDevice>& existing,
    bool canHost, bool defaultAllowWrite);

} // namespace wendaro
