#pragma once

#include "core/providers/provider_container.h"
#include "core/records/device.h"

#include <memory>
#include <QCoro/QCoroTask>
#include <QString>

namespace wendaro {

// What the client side of pairing asks of the person at this computer: whether a pair
// request may go out, and the notices of its outcome. The screens implement it over the
// application's navigator and snack bar.
class ClientPairingPrompts {
public:
    virtual ~ClientPairingPrompts() = default;
    // Whether the application's root navigator has a mounted context.
    virtual bool isNavigatorMounted() const = 0;
    // The confirmation sheet before a pair request; true only when the user sent it.
    virtual QCoro::Task<bool> confirmPairRequest(Device device) = 0;
    // Snack bars: success style for 4 s, error style for 10 s.
    virtual void showSuccess(const QString& text) = 0;
    virtual void showError(const QString& text) = 0;
};

// The container's prompts: the ones attached by the application's wiring, else nobody's.
// Nobody is mounted, confirms nothing and shows nothing, so that a request that needs the
// user's consent never goes out on its own.
class AttachedPairingPrompts final : public ClientPairingPrompts {
public:
    void attach(std::shared_ptr<ClientPairingPrompts> prompts) { m_prompts = std::move(prompts); }

    bool isNavigatorMounted() const override { return m_prompts && m_prompts->isNavigatorMounted(); }
    QCoro::Task<bool> confirmPairRequest(Device device) override;
    void showSuccess(const QString& text) override;
    void showError(const QString& text) override;

private:
    std::shared_ptr<ClientPairingPrompts> m_prompts;
};

inline const Provider<AttachedPairingPrompts> clientPairingPromptsProvider { "clientPairingPromptsProvider",
    [](ProviderContainer&) { return std::make_shared<AttachedPairingPrompts>(); } };

} // namespace wendaro
