#pragma once

#include "core/providers/provider_container.h"
#include "core/records/device.h"

#include <functional>
#include <optional>
#include <QCoro/QCoroTask>
#include <QString>

namespace wendaro {

// What the client side of pairing needs of the screens and of discovery. The screens
// assign the messages and the confirmation sheet at start-up; until then nothing is
// mounted, so requests go ahead without asking and show nothing. The provider's factory
// fills the probe and the nearby list with the real ones.
struct ClientPairingHooks {
    // Whether the application's root navigator has a mounted context.
    std::function<bool()> isNavigatorMounted = [] { return false; };
    // The confirmation sheet before a pair request; true only when the user sent it.
    std::function<QCoro::Task<bool>(Device device)> confirmPairRequest
        = [](Device) -> QCoro::Task<bool> { co_return true; };
    // Snack bars: success style for 4 s, error style for 10 s.
    std::function<void(const QString& text)> showSuccess = [](const QString&) {};
    std::function<void(const QString& text)> showError = [](const QString&) {};
    // The identity probe of an address (announcing this device); none when nothing answers.
    std::function<QCoro::Task<std::optional<Device>>(QString ip, int port)> probeInfo
        = [](QString, int) -> QCoro::Task<std::optional<Device>> { co_return std::nullopt; };
    // Drops the device at this address from the nearby list.
    std::function<void(const QString& ip)> removeNearbyDevice = [](const QString&) {};
    // How long after a 401 for the roots a new pair request is offered.
    int repairDelayMs = 2000;
};

std::shared_ptr<ClientPairingHooks> makeClientPairingHooks(ProviderContainer& container);

inline const Provider<ClientPairingHooks> clientPairingHooksProvider { "clientPairingHooksProvider",
    makeClientPairingHooks };

} // namespace wendaro
