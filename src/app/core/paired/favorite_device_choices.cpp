/*
 * Choices are a partial edit of a device: a set field replaces the device's value, an unset one
 * leaves it alone. They are taken from one device or from the difference between two, merged, and
 * finally applied by withChoices.
 */
#include "core/paired/favorite_device_choices.h"

namespace wendaro {

namespace {

template <class T> std::optional<T> ifChanged(const T& shown, const T& edited)
{
    return shown == edited ? std::nullopt : std::optional<T>(edited);
}

} // namespace

// Sets all four fields, so applying the result overwrites each of them, unlike changedChoices.
FavoriteDeviceChoices choicesOf(const FavoriteDevice& device)
{
    return { device.editedAlias, device.allowRead, device.allowWrite, device.hideDevice };
}

FavoriteDeviceChoices changedChoices(const FavoriteDevice& shown, const FavoriteDevice& edited)
{
    FavoriteDeviceChoices changed { ifChanged(shown.editedAlias, edited.editedAlias), std::nullopt,
        std::nullopt, ifChanged(shown.hideDevice, edited.hideDevice) };
    // The rights are chosen together, as one option of the dialog.
    if (shown.allowRead != edited.allowRead || shown.allowWrite != edited.allowWrite) {
        // Both are set even if one did not change: from read and write to read only gives true and
        // false, so the pair lands as chosen whatever the entry holds by then.
        changed.allowRead = edited.allowRead;
        changed.allowWrite = edited.allowWrite;
    }
    return changed;
}

FavoriteDeviceChoices mergedChoices(const FavoriteDeviceChoices& earlier, const FavoriteDeviceChoices& later)
{
    // Presence decides, not the value: a later false replaces an earlier true.
    return { later.editedAlias ? later.editedAlias : earlier.editedAlias,
        later.allowRead ? later.allowRead : earlier.allowRead,
        later.allowWrite ? later.allowWrite : earlier.allowWrite,
        later.hideDevice ? later.hideDevice : earlier.hideDevice };
}

// Works on its own copy, so the caller's device stays as it was.
FavoriteDevice withChoices(FavoriteDevice device, const FavoriteDeviceChoices& choices)
{
    if (choices.editedAlias) {
        device.editedAlias = *choices.editedAlias;
    }
    if (choices.allowRead) {
        device.allowRead = *choices.allowRead;
    }
    if (choices.allowWrite) {
        device.allowWrite = *choices.allowWrite;
    }
    if (choices.hideDevice) {
        device.hideDevice = *choices.hideDevice;
    }
    return device;
}

} // namespace wendaro
