#pragma once

#include "core/providers/provider_container.h"
#include "discovery/pairing/client_pairing_prompts.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"

#include <QPointer>

namespace wendaro {

// The client side of pairing asks the user on the application's navigator: the
// confirmation sheet before a pair request and the snack bars of its outcome, while the
// navigator is shown.
class NavigatorPairingPrompts final : public ClientPairingPrompts {
public:
    NavigatorPairingPrompts(AppNavigator& navigator, SnackBarService& snackBar);

    bool isNavigatorMounted() const override;
    QCoro::Task<bool> confirmPairRequest(Device device) override;
    void showSuccess(const QString& text) override;
    void showError(const QString& text) override;

private:
    QPointer<AppNavigator> m_navigator;
    QPointer<SnackBarService> m_snackBar;
};

// Attaches the navigator's prompts to the container's client side of pairing.
void installPairingPrompts(ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar);

} // namespace wendaro
