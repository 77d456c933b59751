#include "core/identity/device_info.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

TEST(DeviceInfo, TakesTheModelFromStartUpAndTheTypeFromThePlatform)
{
    ProviderContainer container({ deviceRawInfoProvider.overrideWithValue(std::make_shared<DeviceInfo>(
        DeviceInfo { DeviceType::unknown, QStringLiteral("Debian GNU/Linux 12") })) });
    EXPECT_EQ(container.read(deviceInfoProvider),
        (DeviceInfo { DeviceType::linux, QStringLiteral("Debian GNU/Linux 12") }));

    ProviderContainer withoutStartUp;
    try {
        withoutStartUp.read(deviceInfoProvider);
        FAIL() << "read without the start-up value";
    } catch (const ProviderNotInitialized& error) {
        EXPECT_STREQ(error.what(), "deviceRawInfoProvider not initialized");
    }
}

} // namespace
} // namespace wendaro
