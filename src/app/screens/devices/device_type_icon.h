#pragma once

#include "core/enums/device_type.h"

namespace wendaro {

// The icon-font code point that stands for a kind of device in lists and cards.
int deviceTypeIcon(DeviceType type);

} // namespace wendaro
