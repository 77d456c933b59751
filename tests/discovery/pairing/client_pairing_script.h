#pragma once

// What the client side of pairing asks of discovery, played by a test: each step is a
// member the test may replace. By default nothing answers a probe and nothing is removed.

#include "discovery/pairing/client_pairing_hooks.h"

#include <functional>
#include <memory>

namespace wendaro::testing {

struct ClientPairingScript {
    std::function<QCoro::Task<std::optional<Device>>(QString ip, int port)> probeInfo
        = [](QString, int) -> QCoro::Task<std::optional<Device>> { co_return std::nullopt; };
    std::function<void(const QString& ip)> removeNearbyDevice = [](const QString&) {};
    std::chrono::milliseconds repairDelay { 2000 };
};

class ScriptedClientPairing final : public ClientPairingHooks {
public:
    explicit ScriptedClientPairing(std::shared_ptr<ClientPairingScript> script)
        : m_script(std::move(script))
    {
    }

    QCoro::Task<std::optional<Device>> probeInfo(QString ip, int port) override
    {
        return m_script->probeInfo(std::move(ip), port);
    }
    void removeNearbyDevice(const QString& ip) override { m_script->removeNearbyDevice(ip); }
    std::chrono::milliseconds repairDelay() const override { return m_script->repairDelay; }

private:
    std::shared_ptr<ClientPairingScript> m_script;
};

} // namespace wendaro::testing
