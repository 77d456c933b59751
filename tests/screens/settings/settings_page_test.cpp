/*
 * Drives the settings page through its public calls and checks what ends up in the settings, the
 * server, the nearby list and the snack bar. The answer to a dialog is queued on the route script
 * first and the page method called after it, because a route that opens with no step queued is
 * left unanswered. Awaitable calls are run to their end, while setters that return nothing to
 * await are followed by polling for their effect. The server tests use real local ports, and a
 * seeded nearby device serves as the witness for a restart: it is gone once the restart sequence
 * has run.
 */
#include "core/persistence/store_test_support.h"
#include "core/settings/settings_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "hosting/server/server_notifier.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/local_path_dialogs.h"
#include "screens/settings/language_dialog.h"
#include "screens/settings/port_discovery_dialog.h"
#include "screens/settings/settings_fixture.h"
#include "screens/settings/settings_page_requests.h"
#include "transfers/history/recent_files_notifier.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Whether something accepts TCP connections on 127.0.0.1 at that port.
bool answersOn(int port)
{
    QTcpSocket socket;
    // The port is narrowed to 16 bits, so callers must pass a value from 0 to 65535.
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    // Blocks for up to two seconds without running this thread's event loop. The system completes
    // the handshake for a listening socket by itself, so even a server living on this same thread
    // is seen. A refusal and a timeout both give false.
    const bool connected = socket.waitForConnected(2000);
    socket.abort();
    return connected;
}

// Each TEST_F gets a fresh object, so no container, script or recorder is shared between tests.
// Bases are destroyed in reverse order, which runs the SettingsFixture teardown while the gtest
// part still exists.
struct SettingsPageTest : ::testing::Test, SettingsFixture {
    // Starts the server as the application does.
    void startServer(const QString& name, int port)
    {
        // The start call takes neither name nor port, so both must be in the settings before it
        // runs.
        runVoidTask(settings().setDeviceName(name));
        runVoidTask(settings().setPort(port));
        runTask(container.read(serverProvider).startServer());
        // An ASSERT returns from this helper alone; the calling test goes on after a failure here.
        ASSERT_TRUE(container.read(serverProvider).state().has_value());
    }
    // The port dialog answered with OK once its fields say `portText`.
    void thenPortDialog(const QString& portText)
    {
        // The text is captured by value because the step runs later on the loop, after this helper
        // has returned.
        routes.then([portText](AppRoute* route) {
            auto* dialog = qobject_cast<PortDiscoveryDialogState*>(route->state());
            ASSERT_TRUE(dialog);
            dialog->setPortText(portText);
            dialog->submit();
        });
    }
    // A device seen nearby, which the restart sequence forgets.
    void seedNearby()
    {
        Device seen;
        seen.ip = QStringLiteral("10.0.0.9");
        seen.fingerprint = QStringLiteral("ff");
        seen.alias = QStringLiteral("Neighbour");
        container.read(nearbyDevicesProvider).recordDevice(seen);
    }
    // Also true when nothing was ever seeded, so a test must call seedNearby() before this can
    // prove a restart.
    bool nearbyForgotten() { return container.read(nearbyDevicesProvider).state().devices.isEmpty(); }
};

// Numbers outside the range are pulled to its nearest end, so 5 becomes 10 and 5000 becomes 1000.
// Text that is no number, an empty answer and a cancel leave the stored depth alone.
TEST_F(SettingsPageTest, TheHistoryDepthIsKeptBetween10And1000AndAnythingElseIsIgnored)
{
    SettingsPageState& page = make();
    // The order of the rows matters, as they all act on one page: the three rows after 250 expect
    // 250 because that is what the row before them stored.
    const std::pair<QString, qint64> cases[] = {
        { QStringLiteral("5"), 10 },
        { QStringLiteral("5000"), 1000 },
        { QStringLiteral("250"), 250 },
        { QStringLiteral("abc"), 250 },
        { QString(), 250 },
        { QStringLiteral("<cancel>"), 250 },
        { QStringLiteral("10"), 10 },
    };
    QString title;
    QString shown;
    for (const auto& [typed, stored] : cases) {
        // Read before the edit, since the prompt must open with the current value: the second row
        // expects to be shown 10, the clamped result of the first.
        const QString before = QString::number(page.values()->historyDepth());
        routes.thenPrompt(typed, &title, &shown);
        runVoidTask(page.editHistoryDepth());
        EXPECT_EQ(shown, before) << typed.toStdString();
        // Checked in the notifier and again in the page's values, so a page that fails to follow
        // the store is caught too.
        EXPECT_EQ(settings().state().historyDepth, stored) << typed.toStdString();
        EXPECT_EQ(page.values()->historyDepth(), stored);
    }
    EXPECT_EQ(title, QStringLiteral("Number of saved items"));
    EXPECT_FALSE(snackBar.visible());
}

TEST_F(SettingsPageTest, TheSameDeviceNameRestartsOnlyAServerThatIsStopped)
{
    const int port = unusedPort();
    startServer(QStringLiteral("Desk"), port);
    SettingsPageState& page = make();
    seedNearby();

    // Cancelled, empty, or the running server's own name: nothing happens.
    for (const QString& typed : { QStringLiteral("<cancel>"), QString(), QStringLiteral("Desk") }) {
        routes.thenPrompt(typed);
        runVoidTask(page.editDeviceName());
    }
    // A server restarted under the same name and port would look no different, so the surviving
    // neighbour is what shows that none of the three answers restarted it.
    EXPECT_FALSE(nearbyForgotten());
    EXPECT_EQ(settings().state().deviceName, QStringLiteral("Desk"));

    // A new name is stored and the server runs with it.
    routes.thenPrompt(QStringLiteral("  Studio "));
    // The scripted prompt trims its text before closing the route, so the page receives "Studio".
    runVoidTask(page.editDeviceName());
    ASSERT_TRUE(container.read(serverProvider).state().has_value());
    EXPECT_EQ(container.read(serverProvider).state()->alias, QStringLiteral("Studio"));
    EXPECT_EQ(settings().state().deviceName, QStringLiteral("Studio"));
    EXPECT_EQ(page.values()->deviceName(), QStringLiteral("Studio"));
    EXPECT_TRUE(nearbyForgotten());

    // The same name with the server stopped starts it again.
    runVoidTask(container.read(serverProvider).stopServer());
    // The rename above emptied the list, so it needs a new entry before it can witness the next
    // restart.
    seedNearby();
    routes.thenPrompt(QStringLiteral("Studio"));
    runVoidTask(page.editDeviceName());
    ASSERT_TRUE(container.read(serverProvider).state().has_value());
    EXPECT_EQ(container.read(serverProvider).state()->port, port);
    EXPECT_TRUE(nearbyForgotten());
    EXPECT_FALSE(snackBar.visible());
}

TEST_F(SettingsPageTest, ANewPortMovesTheServerAndAnUnchangedOneStillRestartsIt)
{
    const int oldPort = unusedPort();
    startServer(QStringLiteral("Desk"), oldPort);
    SettingsPageState& page = make();
    seedNearby();
    // Gives the later check on the old port its meaning: it answered before the move and must be
    // silent after it.
    ASSERT_TRUE(answersOn(oldPort));

    int newPort = unusedPort();
    // The system picks each probe port, so the draw is repeated until the two differ; with equal
    // ports the checks below would contradict each other.
    while (newPort == oldPort)
        newPort = unusedPort();
    thenPortDialog(QString::number(newPort));
    runVoidTask(page.editPortDiscovery());
    EXPECT_EQ(routes.opened.last(), QStringLiteral("PortDiscoveryDialog"));
    EXPECT_EQ(settings().state().port, newPort);
    EXPECT_EQ(page.values()->port(), newPort);
    ASSERT_TRUE(container.read(serverProvider).state().has_value());
    EXPECT_EQ(container.read(serverProvider).state()->port, newPort);
    EXPECT_TRUE(answersOn(newPort));
    EXPECT_FALSE(answersOn(oldPort));
    EXPECT_TRUE(nearbyForgotten());

    // OK without a change: another restart and another rescan.
    seedNearby();
    // The port is the one already in use, so the emptied nearby list is what tells this restart
    // from doing nothing.
    thenPortDialog(QString::number(newPort));
    runVoidTask(page.editPortDiscovery());
    EXPECT_TRUE(nearbyForgotten());
    EXPECT_TRUE(answersOn(newPort));

    // A cancelled dialog restarts nothing.
    seedNearby();
    routes.then([](AppRoute* route) { qobject_cast<PortDiscoveryDialogState*>(route->state())->cancel(); });
    runVoidTask(page.editPortDiscovery());
    EXPECT_FALSE(nearbyForgotten());
    EXPECT_FALSE(snackBar.visible());
}

// Changes a setting in the gap between the server's stop and its new start, and expects that
// change to survive the end of the restart both in memory and on disk.
TEST_F(SettingsPageTest, ANameOrPortSetWhileTheServerRestartsIsKeptAndTheRestIsWhatTheServerRuns)
{
    const int port = unusedPort();
    startServer(QStringLiteral("Desk"), port);
    SettingsPageState& page = make();
    int otherPort = unusedPort();
    while (otherPort == port)
        otherPort = unusedPort();

    // The cases build on each other: the second sets no port, and expects otherPort because the
    // first one left it stored.
    const struct {
        const char* name;
        QString typed; // the new name given to the page
        std::function<QCoro::Task<void>(SettingsNotifier&)> meanwhile; // set while it restarts
        QString expectedName;
        int expectedPort;
    } cases[] = {
        { "a port set meanwhile", QStringLiteral("  Studio "),
            [otherPort](SettingsNotifier& settings) { return settings.setPort(otherPort); },
            QStringLiteral("Studio"), otherPort },
        { "a name set meanwhile", QStringLiteral("  Lab "),
            [](SettingsNotifier& settings) { return settings.setDeviceName(QStringLiteral("Office")); },
            QStringLiteral("Office"), otherPort },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<HeldFileWrites> held;
        std::optional<QCoro::Task<void>> meanwhile;
        // Declared after the two optionals that the callback captures by reference, so it is
        // destroyed before them.
        QObject watching;
        // Set the moment the server has stopped, and still being written when the restart ends.
        container.read(serverProvider).watch(&watching, [&](const OptionalServerState& server) {
            // The second condition makes this act on the first stop alone; a later one must not
            // replace a task that is still running. Writes are held before the setter is called,
            // so that its own write is caught.
            if (!server && !meanwhile) {
                held.emplace();
                meanwhile.emplace(c.meanwhile(settings()));
            }
        });
        routes.thenPrompt(c.typed);
        // Not awaited here: a QCoro task starts running when it is called, and the rest of it
        // proceeds while the loop spins below.
        auto editing = page.editDeviceName();
        // A running server is not enough to wait for, as it is also running before the stop. Once
        // meanwhile is set the stop has been seen, so a state with a value then means the new
        // start.
        ASSERT_TRUE(
            spinUntil([&] { return meanwhile && container.read(serverProvider).state().has_value(); }));
        // The writes are let go before the setter is waited for, since its task may need them to
        // finish.
        held.reset();
        runVoidTask(std::move(*meanwhile));
        runVoidTask(std::move(editing));
        EXPECT_FALSE(snackBar.visible()) << snackBar.message().toStdString();
        EXPECT_EQ(settings().state().deviceName, c.expectedName);
        EXPECT_EQ(settings().state().port, c.expectedPort);
        const QString file = container.read(persistenceProvider).store().filePath();
        // Loads from a snapshot of the file rather than the live store, so a value that was
        // changed in memory but never written, or overwritten on disk, fails here.
        const SettingsState onDisk = loadSettingsState(PersistenceService(PreferencesStore::snapshot(file)));
        EXPECT_EQ(onDisk.deviceName, c.expectedName);
        EXPECT_EQ(onDisk.port, c.expectedPort);
    }
}

TEST_F(SettingsPageTest, AServerThatCannotRestartIsReportedAndWhatWasStoredStays)
{
    startServer(QStringLiteral("Desk"), unusedPort());
    SettingsPageState& page = make();
    // Stays in scope to the end of the test, which keeps the port occupied while the page tries to
    // restart on it. Port 0 lets the system choose a free one.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    const int takenPort = taken.serverPort();

    thenPortDialog(QString::number(takenPort));
    runVoidTask(page.editPortDiscovery());
    EXPECT_TRUE(snackBar.visible());
    EXPECT_TRUE(snackBar.isError());
    EXPECT_FALSE(snackBar.message().isEmpty());
    EXPECT_EQ(settings().state().port, takenPort) << "the dialog's values stay stored";
    // The old server has been stopped by then and is not brought back on its former port.
    EXPECT_FALSE(container.read(serverProvider).state().has_value());
}

TEST_F(SettingsPageTest, AStartAtLoginThatCannotBeChangedKeepsTheChosenValueAndSaysSo)
{
    SettingsValues& values = *make().values();
    autostartWorks = false;
    values.setAutostart(!values.autostart());
    // The property setter gives nothing to await, so the recorder is polled until the call
    // arrives.
    ASSERT_TRUE(spinUntil([&] { return !autostartCalls.isEmpty(); }));
    EXPECT_EQ(autostartCalls, QList<bool> { true });
    EXPECT_TRUE(settings().state().autostart);
    EXPECT_TRUE(values.autostart());
    EXPECT_TRUE(snackBar.isError());
    EXPECT_EQ(snackBar.message(), QStringLiteral("Failed to change startup setting"));

    // Closed by hand so that the last check speaks for the second change and not for the error
    // left by the first.
    snackBar.close();
    autostartWorks = true;
    runVoidTask(values.changeAutostart(false));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(autostartCalls, (QList<bool> { true, false }));
    EXPECT_FALSE(settings().state().autostart);
    EXPECT_FALSE(snackBar.visible());
}

TEST_F(SettingsPageTest, EachSwitchStoresTheOppositeOfItsValue)
{
    SettingsPageState& page = make();
    // The switch row's property, as the page's view names it.
    const char* const switches[]
        = { "openFilesWithSingleClick", "confirmFileBrowserClose", "defaultAllowWrite", "useTrashForDeletes",
              "showHiddenFiles", "saveHistory", "hideUnpaired", "blockUnpaired" };
    for (const char* key : switches) {
        const auto value = [&page, key] { return page.values()->property(key).toBool(); };
        const bool before = value();
        int changes = 0;
        const auto counting = QObject::connect(&page, &SettingsPageState::changed, [&changes] { ++changes; });
        // Qt returns false when the name is not a declared property, so a misspelt or renamed key
        // stops the test here instead of passing on a dynamic property.
        ASSERT_TRUE(page.values()->setProperty(key, !before)) << key;
        EXPECT_TRUE(spinUntil([&] { return value() != before; })) << key;
        // The lambda refers to a counter that ends with this round, so it must be disconnected
        // before the next one.
        QObject::disconnect(counting);
        EXPECT_GT(changes, 0) << key;
    }
    // Loaded afresh from persistence, to show that the flips reached the store and not just the
    // page. Each switch was flipped once, so these values are the opposites of the initial ones.
    const SettingsState stored = loadSettingsState(container.read(persistenceProvider));
    EXPECT_FALSE(stored.openFilesWithSingleClick);
    EXPECT_TRUE(stored.showHiddenFiles);
    EXPECT_TRUE(stored.blockUnpaired);
    // This build hosts folders: its hosting rows are shown.
    EXPECT_TRUE(page.hostingSupported());
    EXPECT_TRUE(page.desktop());
}

TEST_F(SettingsPageTest, TheAccentRowNamesTheStoredColour)
{
    // The default needs an exact match: one step in blue makes it Custom, and so does the same
    // colour at alpha 0x80.
    const std::pair<std::optional<ArgbColor>, QString> cases[] = {
        { std::nullopt, QStringLiteral("Dynamic") },
        { ArgbColor { 0xFF4E62C4 }, QStringLiteral("Default") },
        { ArgbColor { 0xFF4E62C5 }, QStringLiteral("Custom") },
        { ArgbColor { 0x804E62C4 }, QStringLiteral("Custom") },
    };
    for (const auto& [stored, label] : cases)
        EXPECT_EQ(accentColorLabel(stored), label) << (stored ? stored->argb : 0);

    SettingsPageState& page = make();
    runVoidTask(settings().setPrimaryColor(ArgbColor { 0xFF112233 }));
    // The stored value is laid out as alpha, red, green, blue, so 0xFF112233 gives red 0x11, green
    // 0x22 and blue 0x33.
    EXPECT_EQ(page.accentColor(), QColor(0x11, 0x22, 0x33));
    runVoidTask(settings().setPrimaryColor(std::nullopt));
    EXPECT_EQ(page.accentColor(), QColor(0x4E, 0x62, 0xC4)) << "no system colours: the default accent";
    EXPECT_EQ(page.accentLabel(), QStringLiteral("Dynamic"));
}

TEST_F(SettingsPageTest, LinksAreOfferedOnlyWithAnAddressAndOpenThroughTheOpener)
{
    SettingsPageState& withNone = make();
    EXPECT_FALSE(withNone.hasFeedbackLink());
    EXPECT_FALSE(withNone.hasHomepageLink());
    // The openers may be called even when no link is offered; without an address nothing reaches
    // the recorder.
    withNone.openFeedback();
    withNone.openHomepage();
    EXPECT_TRUE(openedLinks.isEmpty());

    // Links are copied when the services are built, so the change takes effect with the next
    // make(). That call also destroys the earlier page, after which withNone must not be used.
    links = { QStringLiteral("https://feedback.test/"), QStringLiteral("https://product.test/") };
    SettingsPageState& withBoth = make();
    EXPECT_TRUE(withBoth.hasFeedbackLink());
    EXPECT_TRUE(withBoth.hasHomepageLink());
    withBoth.openFeedback();
    withBoth.openHomepage();
    EXPECT_EQ(openedLinks, (QStringList { "https://feedback.test/", "https://product.test/" }));
}

TEST_F(SettingsPageTest, TheThemeIsStoredAtOnceAndTheFrameFollowsAfterTheDelay)
{
    SettingsPageState& page = make();
    int frames = 0;
    QObject::connect(&container.read(settingsPageRequestsProvider),
        &SettingsPageRequests::themeBrightnessChanged, [&frames] { ++frames; });
    // The frame signal depends on this: the last step of the test unmounts the navigator and
    // expects none.
    navigator.setMounted(true);
    EXPECT_EQ(page.themeModeIndex(), 1);
    EXPECT_EQ(page.themeLabel(), QStringLiteral("System"));

    page.chooseThemeMode(2);
    ASSERT_TRUE(spinUntil([&] { return settings().state().themeMode == ThemePreference::dark; }));
    EXPECT_EQ(page.themeLabel(), QStringLiteral("Dark"));
    // The recorder notes a delay before it starts waiting, so one entry means the page has reached
    // its delay and is held there.
    ASSERT_TRUE(spinUntil([&] { return delays.size() == 1; }));
    EXPECT_EQ(frames, 0) << "not before the delay";
    // The fixture's delay looks at this flag every 5 ms. It stays true from here on, so the later
    // theme changes are not held back.
    delaysPass = true;
    ASSERT_TRUE(spinUntil([&] { return frames == 1; }));

    // A tap elsewhere on the row goes on in the cycle light, system, dark.
    const std::pair<ThemePreference, ThemePreference> cycle[] = {
        { ThemePreference::dark, ThemePreference::light },
        { ThemePreference::light, ThemePreference::system },
        { ThemePreference::system, ThemePreference::dark },
    };
    // The starting theme is set on the notifier, past the page, and raises no frame. The three
    // rounds add one frame each to the first, which makes the four awaited below.
    for (const auto& [from, to] : cycle) {
        runVoidTask(settings().setThemeMode(from));
        page.chooseThemeMode(-1);
        // The name is captured through an initialiser because lambdas could not capture structured
        // bindings directly before C++20.
        EXPECT_TRUE(spinUntil([&, to = to] { return settings().state().themeMode == to; }));
    }

    // A navigator that no view shows any more: no frame to follow.
    ASSERT_TRUE(spinUntil([&] { return frames == 4; }));
    // Comes after the wait for the fourth frame, since a change still in its delay would otherwise
    // find the navigator unmounted and lose its frame.
    navigator.setMounted(false);
    // Awaited to its end, delay included, so an unchanged count means no frame was sent rather
    // than not yet.
    runVoidTask(page.setThemeModeFromSettings(ThemePreference::light));
    EXPECT_EQ(frames, 4);
}

TEST_F(SettingsPageTest, ClearNowIsOfferedOnlyWithHistoryAndAsksFirst)
{
    SettingsPageState& page = make();
    EXPECT_FALSE(page.canClearHistory());
    RecentFileEntry entry;
    entry.id = QStringLiteral("e1");
    entry.fileName = QStringLiteral("a.txt");
    entry.timestamp = QDateTime::currentDateTimeUtc();
    runVoidTask(container.read(recentFilesProvider).addRecentEntry(entry));
    EXPECT_TRUE(page.canClearHistory());

    // An answer of false must leave the entry in place; the same entry then serves the round that
    // confirms.
    routes.then([](AppRoute* route) { route->closeWith(false); });
    runVoidTask(page.clearHistory());
    EXPECT_TRUE(page.canClearHistory());
    routes.then([](AppRoute* route) { route->closeWith(true); });
    runVoidTask(page.clearHistory());
    EXPECT_FALSE(page.canClearHistory());
    EXPECT_EQ(snackBar.message(), QStringLiteral("History cleared"));
}

// Without a chooser of its own the page asks with the save dialog, through its
// navigator: the language dialog's "Edit translation" writes where that dialog answers, and
// nothing when it is dismissed.
TEST_F(SettingsPageTest, EditTranslationWritesWhereTheSaveDialogAnswersAndNothingWhenDismissed)
{
    SettingsPageState::Services withDialogs = services();
    withDialogs.chooseSaveLocation = {};
    // Built directly, because make() would take a new set of services with the fixture's own
    // chooser in it.
    page = std::make_unique<SettingsPageState>(withDialogs);
    const QString folder = testRoot() + QStringLiteral("/edit-translation");
    // Clears what an earlier run may have left, or the check that a dismissed dialog writes
    // nothing could fail on an old file.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/mine.json");
    const QString suggested = suggestedExportFileName(currentTranslations()->appName(), std::nullopt);
    // The dismissed round comes first, while the target does not exist yet; the chosen round
    // creates it.
    for (const bool choose : { false, true }) {
        SCOPED_TRACE(choose ? "chosen" : "dismissed");
        routes.opened.clear();
        QString offered;
        bool answered = false;
        // Both answers are queued up front, because the first step itself causes the second route
        // to open.
        routes.then([](AppRoute* route) {
            auto* dialog = qobject_cast<LanguageDialogState*>(route->state());
            ASSERT_TRUE(dialog);
            dialog->editTranslation();
        });
        routes.then([&, choose](AppRoute* route) {
            auto* dialog = qobject_cast<SaveFileDialogState*>(route->state());
            ASSERT_TRUE(dialog);
            offered = QDir(dialog->folder()).filePath(dialog->fileName());
            if (choose) {
                // An absolute path is given as the file name, and the export is expected there and
                // not in the folder the dialog offered.
                dialog->setFileName(target);
                dialog->choose();
            } else
                route->dismiss(true);
            answered = true;
        });
        page->requestLanguage();
        // One route left means the save dialog has closed and the language dialog beneath it is
        // still open.
        ASSERT_TRUE(spinUntil([&] { return answered && navigator.routes().size() == 1; }));
        EXPECT_EQ(routes.opened, (QStringList { "LanguageDialog", "SaveFileDialog" }));
        EXPECT_EQ(offered, QDir::home().filePath(suggested));
        // The file may be written after the dialog closes, so its size is polled; waiting for mere
        // existence could catch it created but still empty.
        if (choose)
            ASSERT_TRUE(spinUntil([&] { return QFileInfo(target).size() > 0; }));
        else
            EXPECT_FALSE(QFile::exists(target));
        // Closes the language dialog, so that the next round starts with no routes and its count
        // of one holds again.
        navigator.dismissAll();
    }
}

TEST_F(SettingsPageTest, RowsThatOpenOtherPagesGoThroughTheApplicationsHooks)
{
    SettingsPageState& page = make();
    QStringList opened;
    QObject::connect(&container.read(settingsPageRequestsProvider),
        &SettingsPageRequests::welcomeAgainRequested, [&] { opened.append(QStringLiteral("welcome")); });
    // The log is opened as a route on the navigator, while the welcome page is asked for by a
    // signal, so the two leave their traces in different lists.
    page.openNetworkLog();
    page.openWelcomeAgain();
    EXPECT_EQ(opened, (QStringList { "welcome" }));
    EXPECT_EQ(routes.opened, (QStringList { "NetworkLogPage" }));
}

TEST_F(SettingsPageTest, TheSharedFoldersSectionIsTheListItselfWithRowsThatOpenTheirFolder)
{
    SettingsPageState& page = make();
    ASSERT_TRUE(page.sharedFolders());
    EXPECT_TRUE(page.sharedFolders()->rowsOpenFolder());
    EXPECT_TRUE(page.sharedFolders()->empty());
    // A folder shared elsewhere shows here at once.
    SharedRoot root;
    root.id = QStringLiteral("r1");
    root.displayName = QStringLiteral("Photos");
    root.localPath = QDir::tempPath();
    // Stored through the notifier and not the page, so the checks below show that the section
    // follows the settings on its own.
    runVoidTask(settings().setSharedRoots({ root }));
    EXPECT_FALSE(page.sharedFolders()->empty());
    EXPECT_EQ(page.sharedFolders()->folders()->roots().size(), 1);

    SettingsPageState::Services without = services();
    without.hostingSupported = false;
    // Without hosting support the section is null, so callers must test the pointer before using
    // it. This page is a temporary that ends with the statement.
    EXPECT_FALSE(SettingsPageState(without).sharedFolders());
}

} // namespace
} // namespace wendaro
