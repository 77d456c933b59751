/*
 * Exercises the state behind the network log page without drawing it: the log list, the
 * information rows, copying, and the reset of the stored data. The fixture builds a container over
 * a store of its own and opens the page with services that write into fixture members, so a test
 * sets up state, calls open(), acts on the page and reads clipboard, asked, resets or the snack
 * bar. Slow sources sit behind gates that a test opens by hand, which fixes the order of loading
 * and copying. Confirm dialogs are answered by the fixture according to its answer member.
 */
#include "core/async/completion_signal.h"
#include "core/identity/device_info.h"
#include "core/logging/network_log_notifier.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/settings/settings_notifier.h"
#include "core/startup/launch_args.h"
#include "discovery/network/network_state_notifier.h"
#include "screens/common/confirm_dialog.h"
#include "screens/netlog/app_data_reset.h"
#include "screens/netlog/diagnostics_text.h"
#include "screens/netlog/network_log_page_opener.h"
#include "screens/netlog/network_log_page_state.h"
#include "support/captured_log.h"
#include "transfers/api/client_test_fixture.h"
#include "transfers/history/recent_files_notifier.h"

#include <gtest/gtest.h>
#include <QTimer>

namespace wendaro {
namespace {

using namespace wendaro::testing;

const QString kProgram = QStringLiteral("/opt/wendaro/Wendaro");

// A value that arrives when the test says so, or fails then.
template <class T> struct Gate {
    CompletionSignal opened;
    // Read only after the gate opens, so a test may still change it while the page is already
    // waiting.
    T value {};
    bool fails = false;

    std::function<QCoro::Task<T>()> source()
    {
        // The task reaches back into the gate after its wait, so the gate must outlive the page
        // that loads from it.
        return [this]() -> QCoro::Task<T> {
            // The copy lives in the coroutine's frame and shares its completion with the original,
            // which the test completes.
            auto waiting = opened;
            co_await waiting;
            // Checked after the wait, which lets a test turn a load that has already begun into a
            // failure.
            if (fails) {
                throw std::runtime_error("not available");
            }
            co_return value;
        };
    }
};

SharedRoot photosRoot()
{
    // The creation time is given in UTC so that the summary prints 2025-03-01 09:30:00.000Z in
    // whatever time zone the test runs.
    SharedRoot root;
    root.id = QStringLiteral("r1");
    root.displayName = QStringLiteral("Photos");
    root.localPath = QStringLiteral("/home/a/Photos");
    root.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    return root;
}

class NetworkLogPageTest : public ::testing::Test {
protected:
    NetworkLogPageTest()
        : persistence(persistenceWithIdentity(hostSideIdentity()))
        , container({ persistenceProvider.overrideWithValue(persistence),
              launchArgsProvider.overrideWithValue(arguments),
              deviceRawInfoProvider.overrideWithValue(
                  std::make_shared<DeviceInfo>(DeviceInfo { DeviceType::linux, QStringLiteral("Box") })) })
    {
        systemInfo.value = QStringLiteral("{kernelType: linux}");
        displays.value = QStringList { QStringLiteral("Display(id: 0)") };
        // Each confirm dialog leaves a "title|message" entry as it opens. An empty answer leaves
        // the dialog standing, and the test has to close it.
        QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [this](AppRoute* route) {
            if (auto* dialog = qobject_cast<ConfirmDialogState*>(route->state())) {
                asked.append(dialog->title() + QLatin1Char('|') + dialog->message());
                if (answer) {
                    // The answer waits for the next turn of the event loop, so the route is not
                    // closed from inside the signal that announces it. With the route as the
                    // timer's context, nothing fires if it was deleted in the meantime.
                    QTimer::singleShot(0, route, [route, value = *answer] { route->closeWith(value); });
                }
            }
        });
    }
    // The page goes before the container it reads.
    ~NetworkLogPageTest() override
    {
        navigator.dismissAll();
        // Deferred deletions are asked for by name because processEvents() alone does not deliver
        // those posted outside a running event loop. Without this the page could outlive the wish
        // to have it gone before the container.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    NetworkLogPageServices services()
    {
        NetworkLogPageServices made;
        made.container = &container;
        made.navigator = &navigator;
        made.snackBar = &snackBar;
        made.setClipboardText = [this](const QString& text) { clipboard.append(text); };
        made.systemInfo = systemInfo.source();
        made.displays = displays.source();
        made.mediaInfo = [] { return QStringLiteral("MediaInfo(size: 820x680)"); };
        made.operatingSystem = [] { return operatingSystemText("Debian 12", "linux 6.1", "en_US"); };
        made.programPath = kProgram;
        // The counter goes up when a reset starts, not when it ends, so a test that needs the end
        // must also look at resetting(). The member is looked up at the call, so a test can put
        // its own function there.
        made.resetAllData = [this] {
            ++resets;
            return resetAllData();
        };
        return made;
    }

    NetworkLogPageState& open()
    {
        // Expects no other route to be open: the page must end up as the only one. The reference
        // handed back belongs to that route and must not be used once the page has closed and been
        // deleted.
        openNetworkLogPage(services());
        EXPECT_EQ(navigator.routes().size(), 1);
        return *qobject_cast<NetworkLogPageState*>(navigator.top()->state());
    }

    static QString rowValue(const NetworkLogPageState& page, int index)
    {
        // The index is the row's place in the page's order: 0 is the device name, 5 the system
        // information, 6 the displays and 7 the settings. It must be in range.
        return page.infoRows().at(index).toMap().value(QStringLiteral("value")).toString();
    }

    // This and the persistence must stay declared above the container, whose construction already
    // reads them. Members die in reverse order, so the navigator and its routes also go before the
    // container.
    std::shared_ptr<QStringList> arguments = std::make_shared<QStringList>();
    std::shared_ptr<PersistenceService> persistence;
    ProviderContainer container;
    AppNavigator navigator;
    SnackBarService snackBar;
    Gate<QString> systemInfo;
    Gate<QStringList> displays;
    QStringList clipboard;
    QStringList asked;
    // Three cases: true confirms, false declines, and empty gives no answer at all.
    std::optional<bool> answer;
    // By default the real reset runs on the fixture's container; tests that need a slow or failing
    // one replace this before they confirm.
    std::function<QCoro::Task<void>()> resetAllData
        = [this] { return resetApplicationData(container, &snackBar); };
    int resets = 0;
};

TEST_F(NetworkLogPageTest, TheOpenerShowsThePageAsOneRoute)
{
    // The route must be there as soon as the call returns, with no turn of the event loop in
    // between.
    auto opening = openNetworkLogPage(container, navigator, snackBar);
    Q_UNUSED(opening);
    ASSERT_EQ(navigator.routes().size(), 1);
    EXPECT_EQ(navigator.top()->view(), QStringLiteral("NetworkLogPage"));
    EXPECT_FALSE(navigator.top()->dismissible()) << "its own close refuses while a reset runs";
}

TEST_F(NetworkLogPageTest, TheLogIsListedCopiedAndClearedWhileItHoldsEntries)
{
    NetworkLogPageState& page = open();
    EXPECT_TRUE(page.logEmpty());
    page.copyLogText();
    EXPECT_TRUE(clipboard.isEmpty()) << "nothing to copy";

    NetworkLogNotifier& log = container.read(networkLogProvider);
    int changes = 0;
    QObject::connect(&page, &NetworkLogPageState::logChanged, &page, [&changes] { ++changes; });
    // Replacing the whole list is a single change, so two entries raise the signal once. Hours,
    // minutes and seconds below 10 must come out with two digits.
    log.setState({ LogEntry { QDateTime(QDate(2026, 1, 2), QTime(9, 5, 3)), QStringLiteral("[TCP] one") },
        LogEntry { QDateTime(QDate(2026, 1, 2), QTime(14, 3, 27)), QStringLiteral("[UDP] two") } });
    EXPECT_EQ(changes, 1) << "a new entry shows while the page is open";
    EXPECT_FALSE(page.logEmpty());
    ASSERT_EQ(page.logLines().size(), 2);
    const QVariantMap first = page.logLines().at(0).toMap();
    EXPECT_EQ(first.value(QStringLiteral("prefix")).toString(), QStringLiteral("[09:05:03] "));
    EXPECT_EQ(first.value(QStringLiteral("text")).toString(), QStringLiteral("[TCP] one"));

    // The copied text is each line's prefix and text put together, with a line break between
    // entries and none after the last.
    page.copyLogText();
    EXPECT_EQ(clipboard, QStringList { QStringLiteral("[09:05:03] [TCP] one\n[14:03:27] [UDP] two") });
    EXPECT_EQ(snackBar.message(), QStringLiteral("Copied to clipboard"));
    EXPECT_EQ(snackBar.style(), SnackBarService::Style::success);

    page.clearLog();
    EXPECT_TRUE(log.state().isEmpty());
    EXPECT_TRUE(page.logEmpty());
    page.copyLogText();
    EXPECT_EQ(clipboard.size(), 1) << "the cleared log cannot be copied";
}

TEST_F(NetworkLogPageTest, TheInfoRowsShowTheInstallationInTheirOrder)
{
    // The name carries an umlaut and something that looks like markup; the row must hand both on
    // unchanged, not escaped.
    runVoidTask(container.read(settingsProvider).setDeviceName(QStringLiteral("Büro <b>")));
    runVoidTask(container.read(settingsProvider).setPort(5000));
    container.read(networkStateProvider).setState(NetworkState {});
    NetworkLogPageState& page = open();

    QStringList labels;
    for (const QVariant& row : page.infoRows()) {
        labels.append(row.toMap().value(QStringLiteral("label")).toString());
    }
    EXPECT_EQ(labels,
        (QStringList {
            "Device name", "IP", "Port", "OS", "Command line", "System info", "Displays", "Settings" }));
    EXPECT_EQ(rowValue(page, 0), QStringLiteral("Büro <b>"));
    EXPECT_EQ(rowValue(page, 1), QStringLiteral("-")) << "no local address";
    EXPECT_EQ(rowValue(page, 2), QStringLiteral("5000"));
    EXPECT_EQ(rowValue(page, 3), QStringLiteral("Debian 12\nlinux 6.1\nen_US"));
    EXPECT_EQ(rowValue(page, 4), kProgram) << "started without arguments";
    // Both gates are still closed. The two rows differ in what they show meanwhile: a dash here,
    // the window's media information for the displays.
    EXPECT_EQ(rowValue(page, 5), QStringLiteral("-")) << "still loading";
    EXPECT_EQ(rowValue(page, 6), QStringLiteral("MediaInfo(size: 820x680)")) << "the list is not there yet";
    EXPECT_TRUE(rowValue(page, 7).startsWith(QStringLiteral("{deviceName: Büro <b>, port: 5000, ")));

    int changes = 0;
    QObject::connect(&page, &NetworkLogPageState::infoChanged, &page, [&changes] { ++changes; });
    container.read(networkStateProvider)
        .setState(NetworkState { { QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5") } });
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rowValue(page, 1), QStringLiteral("192.168.1.20\n10.0.0.5"));

    // The addresses raised the first change, and each gate adds at least one more, so the wait for
    // 3 ends when both values are in.
    systemInfo.opened.complete();
    displays.value = { QStringLiteral("Display(id: 0)"), QStringLiteral("Display(id: 1)") };
    displays.opened.complete();
    ASSERT_TRUE(spinUntil([&] { return changes >= 3; }));
    EXPECT_EQ(rowValue(page, 5), QStringLiteral("{kernelType: linux}"));
    EXPECT_EQ(rowValue(page, 6), QStringLiteral("Display(id: 0)\nDisplay(id: 1)"));
}

TEST(NetworkLogTexts, TheCommandLineAndTheSettingsSummary)
{
    // Without arguments there must be no trailing space after the program.
    EXPECT_EQ(commandLineText(kProgram, {}), kProgram);
    EXPECT_EQ(commandLineText(kProgram, { QStringLiteral("-v"), QStringLiteral("/startup") }),
        kProgram + QStringLiteral(" -v /startup"));

    SettingsState settings;
    const QString plain = settingsSummaryText(settings);
    EXPECT_TRUE(plain.startsWith(QStringLiteral("{deviceName: My Device, port: 41288, ")))
        << plain.toStdString();
    EXPECT_TRUE(plain.endsWith(QStringLiteral(", showHiddenFiles: false}"))) << plain.toStdString();
    EXPECT_TRUE(plain.contains(QStringLiteral(", sharedRoots: [], gridView: false, ")))
        << plain.toStdString();

    settings.sharedRoots = { photosRoot(), photosRoot() };
    // Only the name differs between the two roots. The name stands before the brackets, the path
    // and creation time inside, and the id does not appear.
    settings.sharedRoots[1].displayName = QStringLiteral("Two");
    EXPECT_TRUE(settingsSummaryText(settings).contains(QStringLiteral(
        ", sharedRoots: [Photos(localPath: /home/a/Photos, createdAt: 2025-03-01 09:30:00.000Z), "
        "Two(localPath: /home/a/Photos, createdAt: 2025-03-01 09:30:00.000Z)], gridView: ")))
        << settingsSummaryText(settings).toStdString();
}

TEST_F(NetworkLogPageTest, CopyingTheInfoWaitsForTheSystemInformationAndCopiesTheWholeSummary)
{
    *arguments = { QStringLiteral("-v") };
    container.read(networkStateProvider).setState(NetworkState { { QStringLiteral("192.168.1.20") } });
    NetworkLogPageState& page = open();
    page.copyNetworkInfo();
    // Gives a copy that did not wait the chance to happen, so that the empty clipboard below means
    // something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(clipboard.isEmpty()) << "the system information is still loading";

    systemInfo.opened.complete();
    // A list that has loaded but is empty falls back to the media information, just as one that is
    // still loading does.
    displays.value = {};
    displays.opened.complete();
    ASSERT_TRUE(spinUntil([&] { return !clipboard.isEmpty(); }));
    // Each row becomes a block of label, line break and value, with a blank line between blocks.
    // The 8 blocks keep the order of the rows, so index 5 is the system information in both.
    const QStringList blocks = clipboard.constFirst().split(QStringLiteral("\n\n"));
    ASSERT_EQ(blocks.size(), 8) << clipboard.constFirst().toStdString();
    EXPECT_EQ(blocks[1], QStringLiteral("IP\n192.168.1.20"));
    EXPECT_EQ(blocks[4], QStringLiteral("Command line\n") + kProgram + QStringLiteral(" -v"));
    EXPECT_EQ(blocks[5], QStringLiteral("System info\n{kernelType: linux}"));
    EXPECT_EQ(blocks[6], QStringLiteral("Displays\nMediaInfo(size: 820x680)"))
        << "an empty list copies the window";
    EXPECT_TRUE(blocks[7].startsWith(QStringLiteral("Settings\n{deviceName: ")));
    EXPECT_EQ(snackBar.message(), QStringLiteral("Copied to clipboard"));
}

TEST_F(NetworkLogPageTest, CopyingTheInfoCopiesNothingWhenTheSystemInformationFails)
{
    // Has to exist before the page starts loading, or the failure could be logged unseen.
    CapturedLog log;
    NetworkLogPageState& page = open();
    page.copyNetworkInfo();
    systemInfo.fails = true;
    systemInfo.opened.complete();
    displays.opened.complete();
    // The displays load on their own: their row fills although the other source failed. Their gate
    // opens second, which makes this a good moment to look for a copy that must not come.
    ASSERT_TRUE(spinUntil([&] { return rowValue(page, 6) == QStringLiteral("Display(id: 0)"); }));
    EXPECT_TRUE(clipboard.isEmpty());
    EXPECT_FALSE(snackBar.visible());
    EXPECT_EQ(rowValue(page, 5), QStringLiteral("-"));
    // The loading in the background says nothing on the page, but the log knows why.
    EXPECT_TRUE(log.has({ "Loading the system information failed", "not available" }))
        << log.text().toStdString();
}

// Every list that some part writes back on quit or on a timer.
void storeOneOfEach(ProviderContainer& container)
{
    FavoriteDevice device;
    device.id = QStringLiteral("fav-1");
    // The running application is told to forget the device by this same fingerprint after the
    // reset.
    device.fingerprint = QStringLiteral("ab12");
    device.alias = QStringLiteral("Phone");
    device.pairId = QStringLiteral("pair-1");
    runVoidTask(container.read(favoriteDevicesProvider).dispatch(SaveFavoriteDeviceAction { device }));
    RecentFileEntry entry;
    entry.id = QStringLiteral("e1");
    entry.fileName = QStringLiteral("a.txt");
    entry.timestamp = QDateTime::currentDateTimeUtc();
    runVoidTask(container.read(recentFilesProvider).addRecentEntry(entry));
    runVoidTask(container.read(settingsProvider).setSharedRoots({ photosRoot() }));
    runVoidTask(container.read(settingsProvider).setPort(5000));
}

TEST_F(NetworkLogPageTest, DecliningTheResetKeepsEveryKey)
{
    storeOneOfEach(container);
    const QStringList before = QStringList { "devices", "history", "shared_roots_v1", "port", "key", "cert" };
    // A declined question and one closed without an answer must both count as a refusal. In the
    // second round the fixture stays silent and the test dismisses the dialog itself.
    for (const std::optional<bool>& refusal : { std::optional<bool>(false), std::optional<bool>() }) {
        answer = refusal;
        NetworkLogPageState& page = open();
        page.confirmResetSettings();
        // Only now is the dialog the top route; dismissing any earlier would hit the page.
        ASSERT_TRUE(spinUntil([&] { return !asked.isEmpty(); }));
        if (!refusal) {
            navigator.top()->dismiss();
        }
        ASSERT_TRUE(spinUntil([&] { return navigator.routes().size() == 1; })) << "back on the page";
        QCoreApplication::processEvents();
        EXPECT_FALSE(page.resetting());
        // The next round starts from nothing: the old page has to be deleted for open() to find a
        // single route, and a leftover question would end the next wait too early.
        page.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        asked.clear();
    }
    EXPECT_EQ(resets, 0);
    // Opened afresh from the file, so the check sees what was written and not what the running
    // store holds in memory.
    const PreferencesStore reopened = PreferencesStore::open(persistence->store().filePath());
    for (const QString& key : before) {
        EXPECT_TRUE(reopened.contains(key)) << key.toStdString();
    }
    EXPECT_EQ(container.read(favoriteDevicesProvider).state().size(), 1);
}

TEST_F(NetworkLogPageTest, AConfirmedResetEmptiesTheStoreForTheNextStartAndTheRunningOneKeepsItsState)
{
    storeOneOfEach(container);
    answer = true;
    NetworkLogPageState& page = open();
    page.confirmResetSettings();
    // The counter alone would be reached while the reset is still running.
    ASSERT_TRUE(spinUntil([&] { return resets == 1 && !page.resetting(); }));
    EXPECT_EQ(asked,
        QStringList { QStringLiteral("Reset settings?|Warning:\n- Browse history will be cleared.\n- Paired "
                                     "devices will be removed.\n- Settings will be reset to their "
                                     "defaults.\n\nRestart the app for these changes to take effect.") });
    // Nothing else happens: no message, and the application keeps what it holds.
    EXPECT_FALSE(snackBar.visible());
    EXPECT_EQ(container.read(favoriteDevicesProvider).state().size(), 1);
    EXPECT_EQ(container.read(settingsProvider).state().port, 5000);
    EXPECT_EQ(navigator.routes().size(), 1);

    // What the running parts change from now on holds in memory and does not reach the file;
    // the first change says so, once.
    SettingsNotifier& settings = container.read(settingsProvider);
    EXPECT_NO_THROW(runVoidTask(settings.setSharedRoots({ photosRoot() })));
    EXPECT_EQ(settings.state().sharedRoots, QList { photosRoot() });
    ASSERT_TRUE(snackBar.visible());
    EXPECT_EQ(snackBar.message(),
        QStringLiteral("The settings were reset: changes from now on last only until the app restarts."));
    EXPECT_FALSE(snackBar.isError());
    // The bar must be gone before the next changes, or a second notice could not be told from the
    // first.
    snackBar.close();
    EXPECT_NO_THROW(runVoidTask(settings.setDeviceName(QStringLiteral("Studio"))));
    FavoriteDevicesNotifier& paired = container.read(favoriteDevicesProvider);
    EXPECT_NO_THROW(runVoidTask(paired.dispatch(RemoveFavoriteDeviceAction { QStringLiteral("ab12") })));
    EXPECT_EQ(settings.state().deviceName, QStringLiteral("Studio"));
    EXPECT_TRUE(paired.state().isEmpty());
    EXPECT_FALSE(snackBar.visible()) << "told once";
    // Writes still under way could otherwise reach the file after it was read back, and the check
    // would miss them.
    runVoidTask(persistence->store().finishWrites());
    const PreferencesStore reopened = PreferencesStore::open(persistence->store().filePath());
    for (const char* key : { "devices", "history", "shared_roots_v1", "port", "key", "welcome_completed" }) {
        EXPECT_FALSE(reopened.contains(QString::fromLatin1(key))) << key;
    }
    // A key that is no longer there reads as not completed, so the next start begins like a first
    // one.
    EXPECT_FALSE(PersistenceService(reopened).readWelcomeCompleted());
    page.close();
    EXPECT_TRUE(spinUntil([&] { return navigator.routes().isEmpty(); })) << "the page closes as usual";
}

TEST_F(NetworkLogPageTest, AResetFinishingAfterThePageClosedDoesNothingFurther)
{
    CompletionSignal resetDone;
    // The reset hangs until the test completes the signal, which leaves time to try both ways of
    // closing the page.
    resetAllData = [&resetDone]() -> QCoro::Task<void> {
        auto waiting = resetDone;
        co_await waiting;
    };
    answer = true;
    NetworkLogPageState& page = open();
    page.confirmResetSettings();
    ASSERT_TRUE(spinUntil([&] { return resets == 1; }));
    EXPECT_TRUE(page.resetting());
    page.close();
    EXPECT_EQ(navigator.routes().size(), 1) << "the user cannot leave while the reset runs";
    // The application's own close takes every route down.
    navigator.dismissAll();
    resetDone.complete();
    // Lets the reset that was just released run on, along with what it posts in turn, before the
    // silence is checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(snackBar.visible());
}

TEST_F(NetworkLogPageTest, AFailedResetSaysSoAndLetsTheUserTryAgain)
{
    CapturedLog log;
    // Counts down with each reset: 1 is above 0, so the first throws and leaves 0; the second
    // finds 0, runs through and leaves -1.
    int failures = 1;
    resetAllData = [&failures]() -> QCoro::Task<void> {
        if (failures-- > 0) {
            throw PreferencesStoreError("disk full");
        }
        co_return;
    };
    answer = true;
    NetworkLogPageState& page = open();
    page.confirmResetSettings();
    ASSERT_TRUE(spinUntil([&] { return snackBar.visible(); }));
    EXPECT_TRUE(snackBar.isError());
    EXPECT_EQ(snackBar.message(), QStringLiteral("Error"));
    EXPECT_TRUE(log.has({ "Reset failed", "disk full" })) << log.text().toStdString();
    EXPECT_FALSE(page.resetting());
    // The answer is still true, so the second question is confirmed as well. This works only
    // because the failure has cleared the resetting flag.
    page.confirmResetSettings();
    ASSERT_TRUE(spinUntil([&] { return resets == 2 && !page.resetting(); }));
    EXPECT_EQ(failures, -1) << "the second reset ran to its end";
}

} // namespace
} // namespace wendaro
