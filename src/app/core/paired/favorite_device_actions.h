#pragma once

#include "core/paired/favorite_device_choices.h"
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

// Moves the entry with that id next to its new neighbours, found by their ids in the list as
// it stands when the action runs, so that entries added, removed or moved in the meantime
// do not make another device move or land elsewhere. `after` is the entry it now follows
// (none: it goes first), `before` the one it now precedes (none: it goes last); `after` is
// looked at first, and a neighbour gone by then leaves the other to decide. Nothing changes
// when the entry is gone, or when both its neighbours are.
struct MoveFavoriteDeviceNextToAction {
    QString id;
    std::optional<QString> after;
    std::optional<QString> before;
};

// The user's choices for a paired device, put on the entry with that fingerprint as it stands
// when the action runs, so that an address or alias learnt while the user was choosing, and
// every choice left unset, keep what the entry holds then; nothing when there is no such
// entry any more.
struct EditFavoriteDeviceAction {
    QString fingerprint;
    FavoriteDeviceChoices choices;
};

// A pairing the handshake has settled, put on the entry with the candidate's fingerprint as
// that entry stands when the action runs. The candidate was built before the handshake's
// wait (the exchange with the peer, the person's answer) from `seen`, the entry as it stood
// then, none for a device that was not listed: a field the list has changed since (a hello's
// alias or address, an edit of the rights or the name) keeps that change, every other field
// takes the candidate's. The pairing's own ids (`id`, `pairId`) are always the candidate's,
// and so are the person's `choices` that are set. Without an entry the candidate is
// appended, also when the entry was removed during the wait: the pairing ended after that.
struct PairFavoriteDeviceAction {
    FavoriteDevice candidate;
    std::optional<FavoriteDevice> seen;
    std::optional<FavoriteDeviceChoices> choices;
};

using FavoriteDeviceAction = std::variant<SaveFavoriteDeviceAction, UpdateFavoriteAddressAction,
    RemoveFavoriteDeviceAction, MoveFavoriteDeviceAction, MoveFavoriteDeviceNextToAction,
    EditFavoriteDeviceAction, PairFavoriteDeviceAction>;

} // namespace wendaro
