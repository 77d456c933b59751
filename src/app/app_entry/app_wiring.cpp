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
// the DNS-SD service attached below, and the nearby list then listens and scans anew.
//
// A lower area that needs a higher one declares an interface and an "attached" object the
// container holds (hosting/routes/host_nearby_devices.h, for instance), or a QObject whose
// signals are connected here. Until something is attached, each refuses or does nothing:
// the device routes answer nobody, no pair request is approved, nothing is advertised.
// Discovery's lifecycle needs no step here: the screens, above it, read it directly
// (discovery/container_discovery_lifecycle.h).

#include "app_entry/app_wiring.h"

#include "discovery/dnssd/mdns_server_advertising.h"
#include "discovery/nearby/nearby_host_devices.h"
#include "hosting/routes/host_window.h"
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
    attachNearbyHostDevices(container);
    attachMdnsServerAdvertising(container);
}

// A second start's show request and a pair request raise the session's window.
class SessionWindow final : public HostWindow {
public:
    explicit SessionWindow(AppSession& session)
        : m_session(&session)
    {
    }

    void showAppWindow() override
    {
        if (m_session) {
            m_session->showWindow();
        }
    }
    void bringWindowForward() override { showAppWindow(); }

private:
    QPointer<AppSession> m_session;
};

// hosting, screens <- the session: the window the device routes raise; a screen's quit
// runs the session's quit sequence.
void wireSession(AppSession& session)
{
    ProviderContainer& container = session.container();
    container.read(hostWindowProvider).attach(std::make_shared<SessionWindow>(session));
    QObject::connect(&container.read(applicationQuitProvider), &ApplicationQuit::quitRequested, &session,
        &AppSession::quitApplication);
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
    wireSession(session);
    wireScreens(session);
}

} // namespace wendaro
