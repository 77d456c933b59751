/*
 * Ties the settings page's request for the welcome to the opener of the welcome page. The
 * navigator is the connection's context, so the connection ends with it; navigator and snack bar
 * are checked at each request, and nothing opens once either has gone.
 */
#include "screens/welcome/welcome_again_opener.h"

#include "screens/common/action_launcher.h"
#include "screens/settings/settings_page_requests.h"
#include "screens/welcome/welcome_page_state.h"
#include "translations/locale_settings.h"

#include <QPointer>

namespace wendaro {
namespace {

const Logger kLog("Init");

} // namespace

void installWelcomeAgainOpener(
    ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar)
{
    SettingsPageRequests& requests = container.read(settingsPageRequestsProvider);
    // Captured as a plain pointer, so the container must live as long as the connection does.
    ProviderContainer* shared = &container;
    const QPointer<AppNavigator> asker(&navigator);
    const QPointer<SnackBarService> bar(&snackBar);
    QObject::connect(
        &requests, &SettingsPageRequests::welcomeAgainRequested, &navigator, [shared, asker, bar] {
            if (asker && bar) {
                launchAction(nullptr, openWelcomePage(*shared, *asker, *bar),
                    { kLog, QStringLiteral("Showing the welcome again"), bar });
            }
        });
}

} // namespace wendaro
