/*
 * Packs device types into an integer mask and unpacks them again, each type's enumerator value
 * being its bit position.
 */
#include "core/enums/device_type.h"

namespace wendaro {

qint64 deviceTypeMask(const QList<DeviceType>& types)
{
    qint64 mask = 0;
    for (const DeviceType type : types) {
        // Or-ing makes duplicates harmless: android, windows, windows gives 1 | 8 | 8 = 9.
        mask |= qint64(1) << int(type);
    }
    return mask;
}

QList<DeviceType> deviceTypesInMask(qint64 mask)
{
    QList<DeviceType> types;
    // Bits that belong to no type are ignored.
    for (const DeviceType type : enumValues<DeviceType>()) {
        if (mask & (qint64(1) << int(type))) {
            types.append(type);
        }
    }
    return types;
}

} // namespace wendaro
