#include "core/paired/favorite_device_choices.h"

namespace wendaro {

FavoriteDeviceChoices choicesOf(const FavoriteDevice& device)
{
    return { device.editedAlias, device.allowRead, device.allowWrite, device.hideDevice };
}

FavoriteDevice withChoices(FavoriteDevice device, const FavoriteDeviceChoices& choices)
{
    device.editedAlias = choices.editedAlias;
    device.allowRead = choices.allowRead;
    device.allowWrite = choices.allowWrite;
    device.hideDevice = choices.hideDevice;
    return device;
}

} // namespace wendaro
