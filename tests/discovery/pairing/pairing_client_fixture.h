#pragma once

// The client-side container of transfers/api/client_test_fixture.h with the pairing hooks
// recorded: the navigator's state, the notices shown and the pair requests confirmed.

#include "discovery/pairing/client_pairing_hooks.h"
#include "hosting/routes/host_discovery_hooks.h"
#include "transfers/api/client_test_fixture.h"

namespace wendaro::testing {

struct RecordedPairingHooks {
    std::shared_ptr<ClientPairingHooks> pairingHooks = std::make_shared<ClientPairingHooks>();
    std::shared_ptr<HostDiscoveryHooks> discoveryHooks = std::make_shared<HostDiscoveryHooks>();
    bool mounted = true;
    bool confirmAnswer = true;
    QStringList notices;
    QStringList confirmations;
};

// The hooks come first among the bases, so that they exist when the container is made.
class PairingClientFixture : public RecordedPairingHooks, public ClientFixture {
public:
    PairingClientFixture()
        : ClientFixture({ clientPairingHooksProvider.overrideWithValue(pairingHooks),
            hostDiscoveryHooksProvider.overrideWithValue(discoveryHooks) })
    {
        pairingHooks->isNavigatorMounted = [this] { return mounted; };
        pairingHooks->showSuccess
            = [this](const QString& text) { notices.append(QStringLiteral("ok: ") + text); };
        pairingHooks->showError
            = [this](const QString& text) { notices.append(QStringLiteral("error: ") + text); };
        pairingHooks->confirmPairRequest = [this](Device device) -> QCoro::Task<bool> {
            confirmations.append(device.alias);
            co_return confirmAnswer;
        };
    }
};

} // namespace wendaro::testing
