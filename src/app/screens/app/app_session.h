#pragma once

#include "core/lifecycle/session_end_watcher.h"
#include "core/lifecycle/sleep_events.h"
#include "core/persistence/persistence_service.h"
#include "core/providers/provider_container.h"
#include "core/window/quit_sequence.h"
#include "core/window/window_events_handler.h"
#include "screens/app/shell_host.h"

#include <memory>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

namespace wendaro {

class AppRootModel;
class HomeShellState;
class AppNavigator;
class AppServices;
class SnackBarService;
class ThemeModel;
class TranslationProvider;
class TrayIconController;
class LogindSleepWatcher;

// Everything the running application holds between the start-up and the end of the
// process: the provider container, the window's and the tray's handlers, the desktop's
// sleep and quit reports, and the application view in the shell's window.
class AppSession : public QObject, private QuitSteps {
    Q_OBJECT
public:
    AppSession(ShellHost host, std::shared_ptr<PersistenceService> persistence, QStringList arguments);
    ~AppSession() override;

    // The desktop steps of the start-up: the window's title, brightness and frame, and
    // showing it unless the start was at login. The tray and the window's icon follow the
    // first frame.
    void prepareWindow(bool startHidden);
    // The container with its four start values, in their order.
    void buildContainer(std::vector<ProviderOverride> startValues);
    // The state objects the views bind to (theme, translations, navigator, snack bar, the
    // home shell and the welcome flow), before the areas are wired to them.
    void makeScreenServices();
    // The application view inside the window; false when its QML cannot be loaded.
    bool runAppView();

    ProviderContainer& container() { return *m_container; }
    QuitSequence& quitSequence() { return *m_quit; }
    TrayIconController& tray() { return *m_tray; }
    WindowEventsHandler* windowEvents() const { return m_windowEvents.get(); }
    DesktopSleepService& sleepService() { return m_sleepService; }
    AppRootModel* root() const { return m_root; }
    HomeShellState* shell() const { return m_shell; }
    QQuickItem* view() const { return m_view; }
    ThemeModel* theme() const { return m_theme; }
    AppNavigator* navigator() const;
    SnackBarService* snackBar() const;

    // Ctrl+Q, the tray's "Quit", the session ending and SIGTERM.
    Q_INVOKABLE void quitApplication();
    Q_INVOKABLE void toggleWindowFromTray();
    Q_INVOKABLE void showWindow();

private:
    void afterFirstFrame();
    void setUpTray();
    QCoro::Task<void> startHomeServices();
    // The quit sequence's steps.
    QCoro::Task<void> removeTray() override;
    QCoro::Task<void> sendExitAnnouncement() override;
    QCoro::Task<void> stopServer() override;
    QCoro::Task<void> finishWrites() override;
    void endProcess(int code) override;
    QCoro::Task<void> toggleWindow();

    QPointer<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    std::shared_ptr<PersistenceService> m_persistence;
    QStringList m_arguments;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QuitSequence> m_quit;
    std::unique_ptr<TrayIconController> m_tray;
    bool m_traySetUp = false;
    std::unique_ptr<WindowEventsHandler> m_windowEvents;
    DesktopSleepService m_sleepService;
    LogindSleepWatcher* m_sleepWatcher = nullptr;
    SessionEndWatcher m_sessionEnd;
    TranslationProvider* m_translator = nullptr;
    ThemeModel* m_theme = nullptr;
    AppRootModel* m_root = nullptr;
    HomeShellState* m_shell = nullptr;
    QPointer<AppNavigator> m_navigator;
    QPointer<SnackBarService> m_snackBar;
    AppServices* m_services = nullptr;
    QPointer<QQuickItem> m_view;
};

} // namespace wendaro
