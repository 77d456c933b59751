/*
 * Maps each kind of device to a glyph of the icon font, with a generic one for the unknown kind.
 */
#include "screens/devices/device_type_icon.h"

namespace wendaro {

int deviceTypeIcon(DeviceType type)
{
    // There is no default label, so compilers can warn about a new enumerator left out here;
    // unlisted values reach the fallback after the switch.
    switch (type) {
    case DeviceType::android:
        return 0xe859; // android
    case DeviceType::ios:
        return 0xe325; // phone_iphone
    case DeviceType::mac:
        return 0xe320; // laptop_mac
    case DeviceType::windows:
        return 0xe321; // laptop_windows
    case DeviceType::linux:
        return 0xe30a; // computer
    case DeviceType::thisDevice:
        return 0xe30c; // desktop_windows
    case DeviceType::unknown:
        break;
    }
    return 0xe337; // devices_other
}

} // namespace wendaro
