/*
 * Sets four fields of an entry: without canHost both rights are off even when the existing entry
 * granted them, while hiding and the edited name carry over regardless.
 */
#include "core/paired/new_favorite_rights.h"

namespace wendaro {

FavoriteDevice withNewEntryRights(
    FavoriteDevice entry, const std::optional<FavoriteDevice>& existing, bool canHost, bool defaultAllowWrite)
{
    entry.allowRead = canHost && (existing ? existing->allowRead : true);
    entry.allowWrite = canHost && (existing ? existing->allowWrite : defaultAllowWrite);
    entry.hideDevice = existing ? existing->hideDevice : false;
    entry.editedAlias = existing ? existing->editedAlias : std::nullopt;
    return entry;
}

} // namespace wendaro
