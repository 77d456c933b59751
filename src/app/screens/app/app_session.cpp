/*
 * Takes the application from a bare window to a running one and out again through the quit
 * sequence. The start-up calls build on each other: prepareWindow works before there is a
 * container, buildContainer makes the one that makeScreenServices reads, and runAppView loads the
 * QML that binds to those services. The first frame, or the next event-loop turn for a hidden
 * window, then leads to the home's first-frame step and the tray. On the way out the quit sequence
 * calls back into the session, which it knows as its QuitSteps.
 */
#include "screens/app/app_session.h"

#include "core/lifecycle/logind_sleep_watcher.h"
#include "core/logging/logger.h"
#include "core/platform/platform_channel_client.h"
#include "core/settings/settings_notifier.h"
#include "core/startup/auto_start.h"
#include "core/theme/platform_brightness.h"
#include "core/window/window_actions.h"
#include "core/window/window_placement.h"
#include "discovery/container_discovery_lifecycle.h"
#include "discovery/network/network_state_notifier.h"
#include "hosting/server/server_notifier.h"
#include "screens/app/app_root_model.h"
#include "screens/app/app_services.h"
#include "screens/app/home_shell_state.h"
#include "screens/app/theme_model.h"
#include "screens/app/tray_icon_controller.h"
#include "screens/common/action_launcher.h"
#include "screens/common/screens_qml_module.h"
#include "translations/locale_settings.h"
#include "translations/translation_provider.h"

#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTimer>

namespace wendaro {

namespace {

const Logger kInitLog("Init");
constexpr std::chrono::milliseconds kAutoStartDelay { 2000 };
const QUrl kAppViewUrl(QStringLiteral("qrc:/qt/qml/Wendaro/Screens/AppView.qml"));

// Serves until the ThemeModel exists: prepareWindow paints the window with it, and runAppView
// replaces it with the theme's surface colour.
QColor windowColorFor(Brightness brightness)
{
    return brightness == Brightness::dark ? QColor(0xFF121212) : QColor(0xFFFAFAFA);
}

} // namespace

AppSession::AppSession(ShellHost host, std::shared_ptr<PersistenceService> persistence, QStringList arguments)
    : m_engine(host.engine())
    , m_window(host.window())
    , m_persistence(std::move(persistence))
    , m_arguments(std::move(arguments))
{
    // QuitSteps is a private base, so the conversion has to happen here, inside the class; handing
    // *this straight to make_unique would attempt it where the base is inaccessible, and would not
    // compile.
    QuitSteps& steps = *this;
    m_quit = std::make_unique<QuitSequence>(QPointer<QWindow>(m_window.data()), steps);
    TrayIconController::Actions trayActions;
    trayActions.toggleWindow = [this] { toggleWindowFromTray(); };
    trayActions.showWindow = [this] { showWindow(); };
    trayActions.quit = [this] { quitApplication(); };
    m_tray = std::make_unique<TrayIconController>(std::move(trayActions));
    // Saving is all a checkpoint asks for; the quit comes with the session's end.
    connect(&m_sessionEnd, &SessionEndWatcher::checkpointRequested, this, [this] {
        launchAction(this, m_persistence->store().finishWrites(),
            { kInitLog, QStringLiteral("Saving at the session's checkpoint"), nullptr });
    });
    connect(&m_sessionEnd, &SessionEndWatcher::sessionEnding, this, [this] { quitApplication(); });
}

AppSession::~AppSession()
{
    // The view goes first, while the models it binds to still exist: they are children of this
    // object and are deleted later, in the QObject base destructor. After a failed load the
    // pointer is null and this does nothing.
    delete m_view;
}

AppNavigator* AppSession::navigator() const
{
    return m_navigator;
}

SnackBarService* AppSession::snackBar() const
{
    return m_snackBar;
}

void AppSession::prepareWindow(bool startHidden)
{
    m_window->setTitle(currentTranslations()->appName());
    m_window->setColor(windowColorFor(brightnessFor(m_persistence->readThemeMode(), platformBrightness())));
    // The stored frame is applied before the window is shown, so that it does not appear in one
    // place and then jump to another.
    restoreWindow(*m_window, WindowDimensionsService(m_persistence));
    if (!startHidden) {
        showAppWindow(*m_window);
    }
}

void AppSession::buildContainer(std::vector<ProviderOverride> startValues)
{
    m_container = std::make_unique<ProviderContainer>(std::move(startValues));
}

void AppSession::makeScreenServices()
{
    registerScreensQmlModule(*m_engine);
    SettingsNotifier& settings = m_container->read(settingsProvider);
    m_translator = new TranslationProvider(localeSettings(), this);
    m_theme = new ThemeModel(settings, m_container->read(dynamicColorsProvider), this);
    m_root = new AppRootModel(m_persistence, this);
    m_navigator = new AppNavigator(this);
    m_snackBar = new SnackBarService(this);
    // The shell receives copies of these pointers, so the container, navigator and snack bar have
    // to exist by now. startupWork runs later, from the shell's start step.
    HomeShellState::Services shellServices;
    shellServices.container = m_container.get();
    shellServices.navigator = m_navigator;
    shellServices.snackBar = m_snackBar;
    shellServices.sleep = &m_sleepService;
    shellServices.startupWork = [this] { return startHomeServices(); };
    m_shell = new HomeShellState(std::move(shellServices), this);
    m_root->setShell(m_shell);
    if (m_root->showWelcome()) {
        m_root->setWelcome(
            new WelcomePageState({ m_container.get(), m_navigator, m_snackBar, {}, {}, {}, {} }));
    }
    m_root->setAfterHomeFirstFrame([this] { return m_shell->runStartStep(); });
    // Made last because AppServices copies these pointers and has no setters; the QML loaded in
    // runAppView reads them through `App`.
    m_services = new AppServices({ m_theme, m_translator, m_root, this, m_navigator, m_snackBar }, this);
}

bool AppSession::runAppView()
{
    SettingsNotifier& settings = m_container->read(settingsProvider);
    connect(m_theme, &ThemeModel::changed, this, [this] { m_window->setColor(m_theme->surface()); });
    // The tray menu and the title follow the interface language.
    connect(&localeSettings(), &LocaleSettings::currentLocaleChanged, this, [this] {
        // Rebuilding the tray during a quit could bring back an icon the sequence has removed.
        // Before setUpTray has run there is no menu to rebuild.
        if (!m_quit->isExiting()) {
            if (m_traySetUp) {
                m_tray->initTray();
            }
            m_window->setTitle(currentTranslations()->appName());
        }
    });
    m_window->setColor(m_theme->surface());

    WindowEventsHandler::Options options;
    options.closeToTray = [&settings] { return settings.state().closeToTray; };
    options.trayAvailable
        = [this] { return m_tray->hasIcon() && TrayIconController::isSystemTrayAvailable(); };
    m_windowEvents = std::make_unique<WindowEventsHandler>(
        *m_window, m_container->share(windowDimensionsProvider), *m_quit, std::move(options));

    QQmlComponent component(m_engine, kAppViewUrl);
    QQuickItem* content = m_window->contentItem();
    // Made at the window's size: made at no size, the view would first build the compact
    // frame (the narrowest) and then replace it with the wide one before its first frame.
    QObject* created = component.createWithInitialProperties(
        { { QStringLiteral("width"), content->width() }, { QStringLiteral("height"), content->height() } });
    // The cast yields null when nothing was created and also when the root object is no
    // QQuickItem; in the second case the object still exists and has to be deleted below.
    m_view = qobject_cast<QQuickItem*>(created);
    if (!m_view) {
        kInitLog.warning(QStringLiteral("The application view cannot be loaded"), component.errorString());
        delete created;
        return false;
    }
    m_view->setParentItem(content);
    const auto fitView = [this, content] { m_view->setSize(content->size()); };
    connect(content, &QQuickItem::widthChanged, m_view, fitView);
    connect(content, &QQuickItem::heightChanged, m_view, fitView);
    fitView();
    m_windowEvents->setPreventClose(true);
    // A window started hidden draws no frame: its services start without waiting for one.
    if (m_window->isVisible()) {
        // frameSwapped fires for each frame and may come from the render thread. The single-shot
        // connection lets one call through, and the session as receiver has it run on the
        // session's own thread.
        connect(m_window, &QQuickWindow::frameSwapped, this, &AppSession::afterFirstFrame,
            Qt::SingleShotConnection);
    } else {
        QTimer::singleShot(0, this, &AppSession::afterFirstFrame);
    }
    return true;
}

void AppSession::afterFirstFrame()
{
    m_root->homeFirstFrame();
    setUpTray();
}

void AppSession::setUpTray()
{
    // After the first frame: the tray's icon and menu on the session bus, and the icon's nine
    // sizes drawn, are nothing the window's first frame needs.
    if (m_traySetUp || m_quit->isExiting()) {
        return;
    }
    m_traySetUp = true;
    m_tray->initTray();
    if (!TrayIconController::isSystemTrayAvailable()) {
        kInitLog.warning(QStringLiteral("Initializing tray failed: the desktop shows no system tray"));
    }
    if (m_window) {
        m_window->setIcon(m_tray->appIcon());
    }
}

QCoro::Task<void> AppSession::removeTray()
{
    return m_tray->removeTray();
}

QCoro::Task<void> AppSession::finishWrites()
{
    return m_persistence->store().finishWrites();
}

void AppSession::endProcess(int code)
{
    QCoreApplication::exit(code);
}

QCoro::Task<void> AppSession::sendExitAnnouncement()
{
    if (!m_container) {
        co_return;
    }
    // A quit during the start step ends up here: the shell registers its handler after the start
    // work, so nobody would answer the event yet and the wait below would last until the
    // sequence's bound. Discovery is stopped directly instead.
    if (!m_shell || !m_shell->sleepHandlerRegistered()) {
        auto stopped = m_container->read(discoveryLifecycleProvider).stopForQuit();
        co_await stopped;
        co_return;
    }
    // The quit goes through the shell's handler like the desktop's own quit report; the
    // quit sequence bounds the wait.
    auto allowed = std::make_shared<bool>(false);
    // The handler may answer while the event is still being emitted. The flag catches such an
    // answer; starting to wait for the signal afterwards would miss it.
    const QMetaObject::Connection noting = connect(
        &m_sleepService, &DesktopSleepService::terminationAllowed, this, [allowed] { *allowed = true; });
    Q_EMIT m_sleepService.event(QString::fromLatin1(kTerminateAppEvent));
    if (!*allowed) {
        auto waiting = qCoro(&m_sleepService, &DesktopSleepService::terminationAllowed);
        co_await waiting;
    }
    disconnect(noting);
}

QCoro::Task<void> AppSession::stopServer()
{
    if (!m_container) {
        co_return;
    }
    auto stopped = m_container->read(serverProvider).stopServer();
    co_await stopped;
}

QCoro::Task<void> AppSession::startHomeServices()
{
    if (!m_sleepWatcher) {
        m_sleepWatcher = new LogindSleepWatcher(m_sleepService);
    }
    m_theme->applyThemeBrightness();
    // Discovery follows the network state from its first measurement on (each change
    // restarts discovery), then the server starts and the light smart scan runs.
    const QPointer<SnackBarService> snackBar = m_snackBar;
    // The callback holds a QPointer to the snack bar and not the session, so a failure that
    // arrives after the bar is gone finds a null pointer.
    auto started = m_container->read(discoveryLifecycleProvider)
                       .startNetworkServices([snackBar](std::exception_ptr failure) {
                           reportActionFailure({ kInitLog, QStringLiteral("Starting the server"), snackBar,
                                                   currentTranslations()->server().failureTitle() },
                               failure);
                       });
    co_await started;
    // The setting is read when the timer fires, so a change made within these two seconds counts.
    // With the session as context, the call is dropped once the session is destroyed.
    QTimer::singleShot(kAutoStartDelay, this,
        [this] { applyAutoStart(m_container->read(settingsProvider).state().autostart); });
}

void AppSession::quitApplication()
{
    launchAction(this, m_quit->exitApplication(), { kInitLog, QStringLiteral("Quitting"), m_snackBar });
}

void AppSession::showWindow()
{
    if (m_window) {
        showAppWindow(*m_window);
    }
}

void AppSession::toggleWindowFromTray()
{
    launchAction(
        this, toggleWindow(), { kInitLog, QStringLiteral("Showing or hiding the window"), m_snackBar });
}

QCoro::Task<void> AppSession::toggleWindow()
{
    // The window may be gone by the time the answer arrives, hence the check after it. A window
    // that is open but not reported on top is shown again, not hidden.
    const bool onTop = co_await isWindowOnTop(QPointer<QWindow>(m_window.data()));
    if (!m_window) {
        co_return;
    }
    if (onTop) {
        hideToTray(*m_window);
    } else {
        showAppWindow(*m_window);
    }
}

} // namespace wendaro
