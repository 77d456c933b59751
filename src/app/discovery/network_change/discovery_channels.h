#pragma once

#include "core/providers/provider_container.h"
#include "discovery/multicast/announcement_options.h"

#include <functional>
#include <memory>
#include <QCoro/QCoroTask>

namespace wendaro {

// The multicast and DNS-SD services as the nearby list, the scans and the network-change
// restart use them. Each service never passes its failures on: it logs them itself.
struct DiscoveryChannels {
    // Multicast.
    std::function<QCoro::Task<>(AnnouncementOptions)> sendAnnouncement
        = [](AnnouncementOptions) -> QCoro::Task<> { co_return; };
    std::function<QCoro::Task<>()> restartMulticastListener = []() -> QCoro::Task<> { co_return; };
    // Whether a listener was running.
    std::function<QCoro::Task<bool>()> stopListening = []() -> QCoro::Task<bool> { co_return false; };
    std::function<QCoro::Task<>()> waitForMulticastQueue = []() -> QCoro::Task<> { co_return; };
    std::function<void()> clearInterfaceCache = [] {};

    // DNS-SD.
    std::function<QCoro::Task<>(int port)> startAdvertising = [](int) -> QCoro::Task<> { co_return; };
    std::function<QCoro::Task<>()> stopAdvertising = []() -> QCoro::Task<> { co_return; };
    std::function<QCoro::Task<>()> startBrowsing = []() -> QCoro::Task<> { co_return; };
    std::function<QCoro::Task<>()> stopBrowsing = []() -> QCoro::Task<> { co_return; };
};

// The real services of this process.
std::shared_ptr<DiscoveryChannels> makeDiscoveryChannels(ProviderContainer& container);

inline const Provider<DiscoveryChannels> discoveryChannelsProvider { "discoveryChannelsProvider",
    makeDiscoveryChannels };

} // namespace wendaro
