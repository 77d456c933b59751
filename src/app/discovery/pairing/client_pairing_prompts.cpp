#include "discovery/pairing/client_pairing_prompts.h"

namespace wendaro {

QCoro::Task<bool> AttachedPairingPrompts::confirmPairRequest(Device device)
{
    // Kept alive while the sheet is open, even if other prompts are attached meanwhile.
    const std::shared_ptr<ClientPairingPrompts> prompts = m_prompts;
    if (!prompts) {
        co_return false;
    }
    auto asked = prompts->confirmPairRequest(std::move(device));
    const bool confirmed = co_await asked;
    co_return confirmed;
}

void AttachedPairingPrompts::showSuccess(const QString& text)
{
    if (m_prompts) {
        m_prompts->showSuccess(text);
    }
}

void AttachedPairingPrompts::showError(const QString& text)
{
    if (m_prompts) {
        m_prompts->showError(text);
    }
}

} // namespace wendaro
