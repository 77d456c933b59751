#pragma once

#include "core/enums/device_type.h"
#include "core/providers/provider_container.h"
#include "core/records/record.h"

#include <QString>

namespace wendaro {

// What this computer says about itself to peers: its kind and its model text.
struct DeviceInfo {
    WENDARO_RECORD(DeviceInfo)
    DeviceType deviceType = DeviceType::unknown;
    QString deviceModel;
    static auto fields()
    {
        return std::tuple { field("deviceType", &DeviceInfo::deviceType),
            field("deviceModel", &DeviceInfo::deviceModel) };
    }
};

// The device type of the platform this build runs on.
constexpr DeviceType platformDeviceType()
{
#if defined(Q_OS_ANDROID)
    return DeviceType::android;
#elif defined(Q_OS_IOS)
    return DeviceType::ios;
#elif defined(Q_OS_MACOS)
    return DeviceType::mac;
#elif defined(Q_OS_WIN)
    return DeviceType::windows;
#else
    return DeviceType::linux;
#endif
}

// The device information start-up determined; it always overrides this provider.
inline const Provider<DeviceInfo> deviceRawInfoProvider
    = Provider<DeviceInfo>::unset("deviceRawInfoProvider");

// The raw information with the platform's own device type, for the records that describe
// this device to peers.
inline const Provider<DeviceInfo> deviceInfoProvider { "deviceInfoProvider",
    [](ProviderContainer& container) {
        return std::make_shared<DeviceInfo>(
            DeviceInfo { platformDeviceType(), container.read(deviceRawInfoProvider).deviceModel });
    } };

} // namespace wendaro
