#pragma once

#include "core/providers/provider_container.h"
#include "core/records/device.h"

#include <functional>
#include <optional>
#include <QCoro/QCoroTask>
#include <QString>

namespace wendaro {

// What the client side of pairing needs of discovery: the probe and the nearby list, filled
// by the provider's factory with the real ones (tests put their own in). The questions and
// notices for the user are the prompts of client_pairing_prompts.h.
struct ClientPairingHooks {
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
