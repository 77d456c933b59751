#pragma once

#include "core/records/enum_names.h"

#include <QList>

// Compilers in GNU mode predefine the old macro linux, which would swallow the value name.
#ifdef linux
#undef linux
#endif

namespace wendaro {

// The kinds of device. The declaration index is the bit of the hide-device-types mask and
// selects the translated label, so the order is fixed. An unknown name reads as unknown.
WENDARO_ENUM_WITH_FALLBACK(DeviceType, unknown, android, ios, mac, windows, linux, unknown, thisDevice)

// The hide-device-types mask: bit n set for the type with index n (android 1 ... thisDevice 64).
qint64 deviceTypeMask(const QList<DeviceType>& types);
QList<DeviceType> deviceTypesInMask(qint64 mask);

} // namespace wendaro
