#pragma once

#include "core/providers/provider_container.h"
#include "core/records/device.h"

#include <chrono>
#include <optional>
#include <QCoro/QCoroTask>
#include <QString>

namespace wendaro {

// What the client side of pairing needs of discovery: the probe and the nearby list. The
// provider's value is the real one (tests put their own in). The questions and notices for
// the user are the prompts of client_pairing_prompts.h.
class ClientPairingHooks {
public:
    virtual ~ClientPairingHooks() = default;
    // The identity probe of an address (announcing this device); none when nothing answers.
    virtual QCoro::Task<std::optional<Device>> probeInfo(QString ip, int port) = 0;
    // Drops the device at this address from the nearby list.
    virtual void removeNearbyDevice(const QString& ip) = 0;
    // How long after a 401 for the roots a new pair request is offered.
    virtual std::chrono::milliseconds repairDelay() const = 0;
};

std::shared_ptr<ClientPairingHooks> makeClientPairingHooks(ProviderContainer& container);

inline const Provider<ClientPairingHooks> clientPairingHooksProvider { "clientPairingHooksProvider",
    makeClientPairingHooks };

} // namespace wendaro
