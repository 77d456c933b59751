/*
 * Tests the device kinds first, so file sizes lower the limit only when this is no desktop or the
 * host is a phone.
 */
#include "transfers/downloads/download_limits.h"

namespace wendaro {

int downloadLimit(bool thisIsDesktop, DeviceType hostType, const QList<std::optional<qint64>>& activeSizes)
{
    if (thisIsDesktop && hostType != DeviceType::android && hostType != DeviceType::ios) {
        return 4;
    }
    for (const std::optional<qint64>& size : activeSizes) {
        if (size.value_or(0) >= kLargeDownloadBytes) {
            return 2;
        }
    }
    return 3;
}

} // namespace wendaro
