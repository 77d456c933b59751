// The whole application, started as the desktop program starts it, on a real X display:
// the port changed through the settings page moves the server, and German chosen in the
// language dialog relabels the window and the tray's menu. Run by
// tests/shell/settings_program_test.sh, which gives it an X server and a user of its own.
#include "app_entry/app_startup.h"
#include "hosting/server/server_notifier.h"
#include "screens/app/app_services.h"
#include "screens/app/app_session.h"
#include "screens/app/home_shell_state.h"
#include "screens/app/tray_icon_controller.h"
#include "screens/settings/language_dialog.h"
#include "screens/settings/port_discovery_dialog.h"
#include "screens/settings/settings_page_state.h"
#include "translations/locale_settings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace wendaro;

namespace {

// Both counters feed the exit code at the end of main: a run passes with no failures and at least
// one pass, so a run that checked nothing counts as failed.
int g_failures = 0;
int g_passes = 0;

// A failed check is printed and counted but stops nothing; a caller whose next step depends on the
// result has to return by itself.
void check(bool passed, const QString& name)
{
    std::printf("%s - %s\n", passed ? "ok" : "not ok", qPrintable(name));
    // Flushed line by line, so that the results so far reach a pipe or log even if the process
    // dies in a later step.
    std::fflush(stdout);
    (passed ? g_passes : g_failures) += 1;
}

// Runs the event loop from inside the caller, so timers, sockets and coroutines go on while the
// test waits. The condition is tested before the deadline, so one that already holds gives true
// even with a limit of zero.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Blocks without running the application's event loop. That is enough for a server in this same
// process, because the system completes the connection for a listening socket before the server
// accepts it.
bool answersOn(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    const bool connected = socket.waitForConnected(2000);
    socket.abort();
    return connected;
}

// Port 0 lets the system pick a free port. The probe closes as it goes out of scope, so the server
// can bind the number returned. The current port is excluded, as a move to it would change
// nothing; 0 means none was found.
int unusedPort(int besides)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        if (int(probe.serverPort()) != besides)
            return probe.serverPort();
    }
    return 0;
}

// Searches depth first for an exact match. An invisible item ends the search of its whole subtree,
// and an item without a text property reads as an empty string.
bool showsTextIn(QQuickItem* item, const QString& text)
{
    if (!item || !item->isVisible())
        return false;
    if (item->property("text").toString() == text)
        return true;
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(
        children.begin(), children.end(), [&](QQuickItem* child) { return showsTextIn(child, text); });
}

// Whether a visible item of the window (popups included) shows `text`.
bool showsText(QQuickWindow& window, const QString& text)
{
    return showsTextIn(window.contentItem(), text);
}

QStringList trayLabels(AppSession& session)
{
    QStringList labels;
    for (const TrayIconController::Entry& entry : session.tray().entries())
        labels.append(entry.label);
    return labels;
}

void drive(AppSession& session, QQuickWindow& window, const QString& screenshots)
{
    ProviderContainer& container = session.container();
    check(spinUntil([&] { return container.read(serverProvider).state().has_value(); }),
        QStringLiteral("the server starts"));
    // The check above does not stop the run, and the next line dereferences the optional.
    if (!container.read(serverProvider).state())
        return;
    // Copied as a number, because the server state is replaced when the port changes and the old
    // port is needed afterwards.
    const int oldPort = container.read(serverProvider).state()->port;
    check(answersOn(oldPort), QStringLiteral("it answers on its port %1").arg(oldPort));

    HomeShellState* shell = session.shell();
    AppNavigator* navigator = AppServices::create(nullptr, nullptr)->navigator();
    // The cast gives null if tab 3 holds another page. The same index is used in setHomeTab below,
    // so the two must change together.
    auto* settings = qobject_cast<SettingsPageState*>(shell->tabState(3));
    check(settings != nullptr, QStringLiteral("the shell has its settings page"));
    if (!settings)
        return;
    shell->setHomeTab(3);
    check(spinUntil([&] { return showsText(window, QStringLiteral("Port & Discovery")); }),
        QStringLiteral("the settings tab is shown"));

    // The port row's dialog, answered with a new port as the user would type it.
    const int newPort = unusedPort(oldPort);
    // Connected before the dialog is requested, so its opening cannot be missed. Routes with
    // another state are ignored by the cast.
    QMetaObject::Connection answering
        = QObject::connect(navigator, &AppNavigator::routeOpened, navigator, [newPort](AppRoute* route) {
              if (auto* dialog = qobject_cast<PortDiscoveryDialogState*>(route->state())) {
                  // The dialog is the timer's context, so the call is dropped if the dialog is
                  // destroyed within the 300 ms.
                  QTimer::singleShot(300, dialog, [dialog, newPort] {
                      dialog->setPortText(QString::number(newPort));
                      dialog->submit();
                  });
              }
          });
    settings->requestPortDiscovery();
    // Waits for both the new port and the closed dialog, since the next dialog needs an empty
    // route list to be told apart. The state may be empty during the move, so it is tested before
    // the port is read.
    check(spinUntil([&] {
        const OptionalServerState& server = container.read(serverProvider).state();
        return server && server->port == newPort && navigator->routes().isEmpty();
    }),
        QStringLiteral("the server moves to port %1").arg(newPort));
    // Assigning to the handle later would not disconnect it, so this is done before it is reused
    // for the language dialog.
    QObject::disconnect(answering);
    check(answersOn(newPort), QStringLiteral("it answers on the new port"));
    // Together with the check before it, this tells a move from a second listener added beside the
    // first.
    check(!answersOn(oldPort), QStringLiteral("and no longer on the old one"));
    check(spinUntil([&] { return settings->values()->port() == newPort; }),
        QStringLiteral("the page shows the new port"));

    // German from the language dialog.
    check(trayLabels(session) == QStringList { "Show Wendaro", "Quit" },
        QStringLiteral("the tray's menu starts in English (%1)")
            .arg(trayLabels(session).join(QLatin1Char('|'))));
    answering = QObject::connect(navigator, &AppNavigator::routeOpened, navigator, [](AppRoute* route) {
        if (auto* dialog = qobject_cast<LanguageDialogState*>(route->state())) {
            QTimer::singleShot(300, dialog, [dialog] { dialog->choose(QStringLiteral("de")); });
        }
    });
    settings->requestLanguage();
    check(spinUntil([&] {
        return localeSettings().currentLocale() == AppLocale::de && navigator->routes().isEmpty();
    }),
        QStringLiteral("German is chosen and the dialog closes"));
    QObject::disconnect(answering);
    check(spinUntil([&] { return showsText(window, QStringLiteral("Einstellungen")); }),
        QStringLiteral("the window shows its texts in German"));
    check(spinUntil([&] { return showsText(window, QStringLiteral("Deutsch")); }),
        QStringLiteral("the language row names German in German"));
    check(spinUntil([&] { return showsText(window, QStringLiteral("Port & Erkennung")); }),
        QStringLiteral("the port row too"));
    // A single look suffices, as the German title of the same row has already been seen.
    check(!showsText(window, QStringLiteral("Port & Discovery")),
        QStringLiteral("no English row title is left"));
    check(trayLabels(session) == QStringList { "Wendaro anzeigen", "Beenden" },
        QStringLiteral("the tray's menu is in German (%1)").arg(trayLabels(session).join(QLatin1Char('|'))));
    if (!screenshots.isEmpty()) {
        QDir().mkpath(screenshots);
        // Once the dialog has faded out.
        spinUntil([] { return false; }, std::chrono::milliseconds(800));
        // The condition of the wait above never holds, so it is a plain pause of 800 ms in which
        // animations keep running.
        window.grabWindow().save(screenshots + QStringLiteral("/settings_program_de.png"));
    }
}

// The host and strings are taken by value because the coroutine outlives the call that starts it.
// The session is a reference to main's variable, which lives past the event loop.
QCoro::Task<void> run(
    ShellHost host, QString preferences, QString screenshots, std::unique_ptr<AppSession>& session)
{
    try {
        auto starting = startup(QStringList(), host, StartupOptions { preferences });
        session = co_await starting;
    } catch (const std::exception& error) {
        check(false, QStringLiteral("start-up: ") + QString::fromUtf8(error.what()));
    }
    // A throwing start-up also ends here with no session, so it counts as two failures.
    if (!session) {
        check(false, QStringLiteral("the application starts"));
    } else {
        drive(*session, *host.window(), screenshots);
        session->quitApplication();
    }
    // Ends the loop if the quit above has not, or if there was no session to quit.
    QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(0); });
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Wendaro"));
    application.setOrganizationName(QStringLiteral("Wendaro"));
    application.setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Missing arguments read as empty strings; an empty second one skips the screenshot.
    const QStringList arguments = application.arguments();
    const QString preferences = arguments.value(1);
    const QString screenshots = arguments.value(2);

    // Declared before the session, so both outlive it; the host's functions refer to these
    // variables.
    auto engine = std::make_unique<QQmlEngine>();
    auto window = std::make_unique<QQuickWindow>();
    const ShellHost host { [&engine] { return engine.get(); }, [&window] { return window.get(); } };
    std::unique_ptr<AppSession> session;
    QTimer::singleShot(0, &application, [&] { run(host, preferences, screenshots, session); });
    // Bounded whatever happens.
    QTimer::singleShot(120000, &application, [] {
        check(false, QStringLiteral("finished within two minutes"));
        QCoreApplication::exit(1);
    });
    // The loop's own code is ignored: a timeout fails the run through its failed check.
    application.exec();
    session.reset();
    std::printf("%d passed, %d failed\n", g_passes, g_failures);
    return g_failures == 0 && g_passes > 0 ? 0 : 1;
}
