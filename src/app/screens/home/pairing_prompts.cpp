/*
 * Lets the pairing code ask and inform the user through the app's navigator and snack bar. Both
 * are held by QPointer, because the prompts are shared with the container's provider and may
 * outlive them: a question then counts as refused and a message is dropped.
 */
#include "screens/home/pairing_prompts.h"

#include "screens/common/confirm_sheet.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

namespace wendaro {

NavigatorPairingPrompts::NavigatorPairingPrompts(AppNavigator& navigator, SnackBarService& snackBar)
    : m_navigator(&navigator)
    , m_snackBar(&snackBar)
{
}

bool NavigatorPairingPrompts::isNavigatorMounted() const
{
    // False both when the navigator is destroyed and when it exists but is not mounted.
    return m_navigator && m_navigator->isMounted();
}

QCoro::Task<bool> NavigatorPairingPrompts::confirmPairRequest(Device device)
{
    const QPointer<AppNavigator> shownBy = m_navigator;
    if (!shownBy)
        co_return false;
    const auto texts = currentTranslations();
    ConfirmSheetOptions options { texts->pairing().confirmPairWith(device.alias),
        texts->pairing().requestHelp(), texts->pairing().sendRequest(), false };
    auto asked = showConfirmSheet(*shownBy, std::move(options));
    const std::optional<bool> answer = co_await asked;
    // A sheet that ends without an answer counts as a no, so no request is confirmed by dismissing
    // it.
    co_return answer.value_or(false);
}

void NavigatorPairingPrompts::showSuccess(const QString& text)
{
    if (m_snackBar)
        m_snackBar->showSuccessSnackBar(text);
}

void NavigatorPairingPrompts::showError(const QString& text)
{
    if (m_snackBar)
        m_snackBar->showErrorSnackBar(text);
}

void installPairingPrompts(ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar)
{
    // The navigator and snack bar must exist at this call, but the prompts do not keep them alive
    // afterwards.
    container.read(clientPairingPromptsProvider)
        .attach(std::make_shared<NavigatorPairingPrompts>(navigator, snackBar));
}

} // namespace wendaro
