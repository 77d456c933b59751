// The one place where the areas meet. Each service is a provider of the session's container,
// made on first read from the providers it reads itself; what a lower area cannot reach by
// itself (it may not include the area above) is given to it here, once, before the server
// starts. The start-up (app_startup.cpp) runs, in this order:
//
//   preferences, language, plural rules       core, translations
//   the hand-over to a running instance       single_instance_show
//   window                                    AppSession::prepareWindow
//   the container and its start values        persistence, device info, launch arguments, colours
//   the screen services                       AppSession::makeScreenServices: theme, translations,
//                                             navigator, snack bar, home shell, welcome
//   wireApplication (below)
//   the application view                      AppSession::runAppView
//   after the first frame                     network state, server, discovery, start at login;
//                                             the tray
//
// A setting reaches the server this way, the port for instance: the settings page's port
// dialog stores it (settings_page_state.cpp, editPortDiscovery), applyServerSettings
// (server_settings_apply.cpp) calls restartServerWith of serverProvider (server_notifier.cpp),
// which reads nothing from the screens; its start and stop advertise the new port through
// the DNS-SD steps wired below, and the nearby list then listens and scans anew.

#include "app_entry/app_wiring.h"

#include "core/lifecycle/discovery_lifecycle_hooks.h"
#include "discovery/discovery_service.h"
#include "discovery/dnssd/mdns_server_hooks.h"
#include "discovery/nearby/nearby_hook_factories.h"
#include "hosting/routes/host_discovery_hooks.h"
#include "screens/app/application_quit.h"
#include "screens/app/theme_model.h"
#include "screens/devices/pair_request_dialog.h"
#include "screens/home/pairing_prompts.h"
#include "screens/settings/settings_page_requests.h"
#include "screens/welcome/welcome_again_opener.h"

#include <QPointer>

namespace wendaro {

namespace {

// hosting <- discovery: the device routes see the nearby-devices list, and the server's
// start and stop advertise and browse through DNS-SD.
void wireHostingToDiscovery(ProviderContainer& container)
{
    installNearbyHostDiscoveryHooks(container);
    installMdnsServerHooks(container);
}

// core <- discovery: first frame, sleep, wake and quit start and stop discovery.
void wireLifecycleToDiscovery(ProviderContainer& container)
{
    DiscoveryLifecycleHooks& lifecycle = container.read(discoveryLifecycleHooksProvider);
    ProviderContainer* shared = &container;
    lifecycle.startDiscovery = [shared] { return startDiscovery(*shared); };
    lifecycle.stopForSleep = [shared] { return stopDiscoveryForSleep(*shared); };
    lifecycle.stopForQuit = [shared] { return stopDiscoveryForQuit(*shared); };
    lifecycle.resumeAfterWake = [shared] { return resumeDiscoveryAfterWake(*shared); };
}

// hosting, screens <- the session: a second start's show request and a pair request raise
// the window; a screen's quit runs the session's quit sequence.
void wireSession(AppSession& session)
{
    ProviderContainer& container = session.container();
    const QPointer<AppSession> running(&session);
    HostDiscoveryHooks& hooks = container.read(hostDiscoveryHooksProvider);
    hooks.showAppWindow = [running] {
        if (running) {
            running->showWindow();
        }
    };
    hooks.bringWindowForward = hooks.showAppWindow;
    container.read(applicationQuitProvider).quit = [running] {
        if (running) {
            running->quitApplication();
        }
    };
}

// discovery, hosting, screens <- the navigator: the questions and messages of pairing on
// both sides, and the settings page's requests (the welcome flow again, the window frame
// after a theme change).
void wireScreens(AppSession& session)
{
    ProviderContainer& container = session.container();
    AppNavigator& navigator = *session.navigator();
    SnackBarService& snackBar = *session.snackBar();
    installPairingPrompts(container, navigator, snackBar);
    installPairRequestPage(container, navigator, snackBar);
    installWelcomeAgainOpener(container, navigator, snackBar);
    QObject::connect(&container.read(settingsPageRequestsProvider),
        &SettingsPageRequests::themeBrightnessChanged, session.theme(), &ThemeModel::applyThemeBrightness);
}

} // namespace

void wireApplication(AppSession& session)
{
    wireHostingToDiscovery(session.container());
    wireLifecycleToDiscovery(session.container());
    wireSession(session);
    wireScreens(session);
}

} // namespace wendaro
