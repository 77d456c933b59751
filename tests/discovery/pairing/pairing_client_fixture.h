#pragma once

// The client-side container of transfers/api/client_test_fixture.h with the pairing hooks
// recorded: the navigator's state, the notices shown and the pair requests confirmed.

#include "discovery/pairing/client_pairing_prompts.h"
#include "discovery/pairing/client_pairing_script.h"
#include "hosting/support/host_discovery_script.h"
#include "transfers/api/client_test_fixture.h"

namespace wendaro::testing {

struct RecordedPairingHooks {
    std::shared_ptr<ClientPairingScript> pairingHooks = std::make_shared<ClientPairingScript>();
    std::shared_ptr<HostDiscoveryScript> discoveryHooks = std::make_shared<HostDiscoveryScript>();
    bool mounted = true;
    bool confirmAnswer = true;
    QStringList notices;
    QStringList confirmations;
};

// The user as the fixture plays it: mounted while `mounted`, answering `confirmAnswer`.
class RecordedPairingPrompts final : public ClientPairingPrompts {
public:
    explicit RecordedPairingPrompts(RecordedPairingHooks& record)
        : m_record(record)
    {
    }
    bool isNavigatorMounted() const override { return m_record.mounted; }
    QCoro::Task<bool> confirmPairRequest(Device device) override
    {
        m_record.confirmations.append(device.alias);
        co_return m_record.confirmAnswer;
    }
    void showSuccess(const QString& text) override { m_record.notices.append(QStringLiteral("ok: ") + text); }
    void showError(const QString& text) override
    {
        m_record.notices.append(QStringLiteral("error: ") + text);
    }

private:
    RecordedPairingHooks& m_record;
};

// The hooks come first among the bases, so that they exist when the container is made.
class PairingClientFixture : public RecordedPairingHooks, public ClientFixture {
public:
    PairingClientFixture()
        : ClientFixture({ clientPairingHooksProvider.overrideWithValue(
            std::make_shared<ScriptedClientPairing>(pairingHooks)) })
    {
        attachHostDiscoveryScript(container(), discoveryHooks);
        container()
            .read(clientPairingPromptsProvider)
            .attach(std::make_shared<RecordedPairingPrompts>(*this));
    }
};

} // namespace wendaro::testing
