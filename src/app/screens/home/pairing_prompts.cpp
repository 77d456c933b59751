#include "screens/home/pairing_prompts.h"

#include "discovery/pairing/client_pairing_hooks.h"
#include "screens/common/confirm_sheet.h"
#include "screens/common/material_icons.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <QPointer>

namespace wendaro {

void installPairingPrompts(ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar)
{
    ClientPairingHooks& hooks = container.read(clientPairingHooksProvider);
    const QPointer<AppNavigator> shownBy(&navigator);
    const QPointer<SnackBarService> bar(&snackBar);
    hooks.isNavigatorMounted = [shownBy] { return shownBy && shownBy->isMounted(); };
    hooks.confirmPairRequest = [shownBy](Device device) -> QCoro::Task<bool> {
        if (!shownBy)
            co_return false;
        const auto texts = currentTranslations();
        ConfirmSheetOptions options { texts->pairing().confirmPairWith(device.alias),
            texts->pairing().requestHelp(), texts->pairing().sendRequest(), false };
        auto asked = showConfirmSheet(*shownBy, std::move(options));
        const std::optional<bool> answer = co_await asked;
        co_return answer.value_or(false);
    };
    hooks.showSuccess = [bar](const QString& text) {
        if (bar)
            bar->showSuccessSnackBar(text);
    };
    hooks.showError = [bar](const QString& text) {
        if (bar)
            bar->showErrorSnackBar(text);
    };
}

} // namespace wendaro
