#pragma once

#include "core/providers/provider_container.h"
#include "core/records/device.h"
#include "core/records/favorite_device.h"

#include <functional>
#include <optional>
#include <QCoro/QCoroTask>
#include <QString>

namespace wendaro {

// What the host side of pairing needs of the nearby-devices list, the probes and the
// screens. The application's start-up assigns discovery's and the window's operations on
// the container's object; the defaults let the device routes run on their own: discoverable, no nearby
// device, probes that find nothing, no window to raise and no page to show (a pair request then waits for
// answerPairRequest or its time limit).
struct HostDiscoveryHooks {
    // The discoverable flag of the nearby-devices state.
    std::function<bool()> isDiscoverable = [] { return true; };
    // The nearby device listed at this address.
    std::function<std::optional<Device>(const QString& ip)> nearbyDeviceAt
        = [](const QString&) { return std::optional<Device>(); };
    // Probes address and port, expecting this fingerprint when given.
    std::function<QCoro::Task<std::optional<Device>>(
        QString ip, int port, std::optional<QString> fingerprint)>
        requestDevice = [](QString, int, std::optional<QString>) -> QCoro::Task<std::optional<Device>> {
        co_return std::nullopt;
    };
    // Records a device in the nearby-devices list.
    std::function<void(const Device& device)> recordDevice = [](const Device&) {};

    // Brings the main window forward when it is minimised, hidden or not focused.
    std::function<void()> bringWindowForward = [] {};
    // Shows the main window (the show request of a second start).
    std::function<void()> showAppWindow = [] {};
    // Whether the application's navigator has a mounted context to push a page on.
    std::function<bool()> canShowPairRequestPage = [] { return false; };
    // Pushes the pair request page for the candidate and completes when it is closed. The
    // page answers through answerPairRequest.
    std::function<QCoro::Task<void>(FavoriteDevice candidate)> showPairRequestPage
        = [](FavoriteDevice) -> QCoro::Task<void> { co_return; };
};

inline const Provider<HostDiscoveryHooks> hostDiscoveryHooksProvider { "hostDiscoveryHooksProvider",
    [](ProviderContainer&) { return std::make_shared<HostDiscoveryHooks>(); } };

} // namespace wendaro
