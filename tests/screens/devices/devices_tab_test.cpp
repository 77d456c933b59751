/*
 * Exercises the devices tab against the real store of the fixture: reordering, editing, deleting
 * and renaming, and then the paired device dialog by itself. Dialogs are answered by steps queued
 * in ScriptedAnswers, which run inside the navigator's routeOpened signal, so a step must be
 * queued before the action that opens its dialog. Several tests change the stored list while a
 * dialog is open or a write is held back, to show that the tab applies what the person changed to
 * the list as it is by then. Actions are awaited where they return a task; those started the way
 * the view starts them are watched through the snack bar and the log.
 */
#include "core/paired/favorite_devices_notifier.h"
#include "core/paired/favorite_devices_storage.h"
#include "core/persistence/persistence_service.h"
#include "core/persistence/store_test_support.h"
#include "core/settings/settings_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/pairing/pairing_client_fixture.h"
#include "hosting/server/server_notifier.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/text_prompt_dialog.h"
#include "screens/devices/devices_tab_state.h"
#include "screens/devices/paired_device_dialog.h"
#include "screens/devices/reorder_target.h"
#include "support/captured_log.h"
#include "support/test_env.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTcpServer>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// The id and pairId are made from the name ("A" gives "A-id" and "A-pair"), while the actions in
// these tests find a device by its fingerprint.
FavoriteDevice pairedDevice(const QString& name, const QString& fingerprint)
{
    FavoriteDevice device;
    device.id = name + QStringLiteral("-id");
    device.fingerprint = fingerprint;
    device.ip = QStringLiteral("10.0.0.2");
    device.port = 41288;
    device.alias = name;
    device.deviceType = DeviceType::windows;
    device.pairId = name + QStringLiteral("-pair");
    return device;
}

// Answers each route the navigator opens with the next scripted step.
class ScriptedAnswers {
public:
    // The handler keeps a pointer to this object, so it must not be moved or copied while the
    // navigator can still open routes.
    explicit ScriptedAnswers(AppNavigator& navigator)
    {
        QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [this](AppRoute* route) {
            opened.append(route->view());
            // A route without a step left is still recorded in opened but stays open and
            // unanswered.
            if (m_steps.isEmpty())
                return;
            // Taken off the list before it runs, so a step that opens another route is answered by
            // the next step and not by itself.
            const std::function<void(AppRoute*)> step = m_steps.takeFirst();
            step(route);
        });
    }
    void then(std::function<void(AppRoute*)> step) { m_steps.append(std::move(step)); }

    QStringList opened;

private:
    QList<std::function<void(AppRoute*)>> m_steps;
};

struct DevicesTabTest : ::testing::Test {
    void store(const FavoriteDevice& device)
    {
        // Runs the action to its end, so the device is in the provider's state when this returns.
        // Storing a fingerprint that is already there replaces that entry.
        const FavoriteDeviceAction save = SaveFavoriteDeviceAction { device };
        runVoidTask(fixture.container().read(favoriteDevicesProvider).dispatch(save));
    }
    QStringList storedNames()
    {
        QStringList names;
        // Prefers the edited name over the device's own, so the names compare directly with what
        // rowNames() reads from the model.
        for (const FavoriteDevice& device : fixture.container().read(favoriteDevicesProvider).state())
            names.append(device.editedAlias.value_or(device.alias));
        return names;
    }
    QStringList rowNames(DevicesTabState& tab)
    {
        QStringList names;
        // Reads through the model's role, as a view does, so the result is what the tab shows at
        // that moment and not what is stored.
        for (int row = 0; row < tab.pairedDevices()->rowCount(); ++row)
            names.append(tab.pairedDevices()
                             ->data(tab.pairedDevices()->index(row), PairedDevicesModel::shownNameRole)
                             .toString());
        return names;
    }

    PairingClientFixture fixture;
    AppNavigator navigator;
    SnackBarService snackBar;
    // Has to come after the navigator, because it connects to it while the members are being
    // built.
    ScriptedAnswers answers { navigator };
};

TEST(ReorderTarget, DropSlotsBecomeFinalIndexes)
{
    // (from, slot counted before the removal) -> final index
    const std::tuple<qsizetype, qsizetype, qsizetype> cases[] = {
        { 0, 3, 2 }, // first below the last of three
        { 2, 0, 0 }, // last to the top
        { 1, 2, 1 }, // dropped right below itself: no move
        { 0, 2, 1 },
        { 2, 1, 1 },
    };
    // Taking the row out shifts the slots below it up by one, so a slot below the dragged row
    // loses one: from 0 to slot 3 gives 2. A slot above it stays as it is: from 2 to slot 0 gives
    // 0.
    for (const auto& [from, slot, expected] : cases)
        EXPECT_EQ(correctedReorderTarget(from, slot), expected) << from << " " << slot;
    QList<int> items { 1, 2, 3 };
    // Takes a final index, not a drop slot: moving index 0 to 2 turns 1, 2, 3 into 2, 3, 1.
    moveListItem(items, 0, 2);
    EXPECT_EQ(items, (QList<int> { 2, 3, 1 }));
    // Index 5 lies outside the three items, and the list must stay as it was.
    moveListItem(items, 5, 0);
    EXPECT_EQ(items, (QList<int> { 2, 3, 1 }));
}

TEST_F(DevicesTabTest, DraggingShowsTheNewOrderAtOnceAndStoresIt)
{
    store(pairedDevice("A", "aa"));
    store(pairedDevice("B", "bb"));
    store(pairedDevice("C", "cc"));
    DevicesTabState tab(fixture.container(), navigator, snackBar);
    EXPECT_EQ(rowNames(tab), (QStringList { "A", "B", "C" }));

    // The first device dropped below the last one: the rows change before the store answers.
    tab.finishDrag(0, 3);
    EXPECT_EQ(rowNames(tab), (QStringList { "B", "C", "A" }));
    // finishDrag() hands back nothing to await, so the test polls until the store has caught up.
    ASSERT_TRUE(spinUntil([&] { return storedNames() == QStringList { "B", "C", "A" }; }));
    EXPECT_EQ(rowNames(tab), (QStringList { "B", "C", "A" }));

    // A list that changes elsewhere replaces the rows.
    store(pairedDevice("D", "dd"));
    // The new device comes last and the dragged order stays, so the tab now shows the stored list
    // and not a leftover of the drag.
    EXPECT_EQ(rowNames(tab), (QStringList { "B", "C", "A", "D" }));
}

TEST_F(DevicesTabTest, ADragMovesTheDraggedDeviceNextToItsNeighboursInTheListAsItStandsThen)
{
    // Matches no stored device, so it changes nothing. Awaiting it still takes its turn behind the
    // actions dispatched earlier.
    const FavoriteDeviceAction nothing = UpdateFavoriteAddressAction { QStringLiteral("none"), {}, {}, 0 };
    // In the second case D, at row 3, is dropped at slot 2, between B and C. B is being removed at
    // that time, so D is placed by its other neighbour C and the result is A, D, C. In the fourth
    // case A goes below D, and E, paired meanwhile, stays behind it.
    const struct {
        const char* name;
        FavoriteDeviceAction meanwhile;
        // Both count the rows as shown at the drop, when the other change has not yet reached the
        // tab. The slot is counted before the dragged row is taken out.
        int from, slot;
        QStringList expected;
    } cases[] = {
        { "a device above it removed", RemoveFavoriteDeviceAction { QStringLiteral("aa") }, 2, 0,
            { "C", "B", "D" } },
        { "the device it was dropped after removed", RemoveFavoriteDeviceAction { QStringLiteral("bb") }, 3,
            2, { "A", "D", "C" } },
        { "the dragged device removed", RemoveFavoriteDeviceAction { QStringLiteral("cc") }, 2, 0,
            { "A", "B", "D" } },
        { "a device paired", SaveFavoriteDeviceAction { pairedDevice("E", "ee") }, 0, 4,
            { "B", "C", "D", "A", "E" } },
        { "another device renamed",
            UpdateFavoriteAddressAction {
                QStringLiteral("bb"), QStringLiteral("B2"), QStringLiteral("10.0.0.2"), 41288 },
            0, 2, { "B2", "A", "C", "D" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FavoriteDevicesNotifier& paired = fixture.container().read(favoriteDevicesProvider);
        // The cases share one store, so the fingerprints "aa" to "ee" are removed first. That
        // includes E, which one of the cases adds.
        for (const char* name : { "A", "B", "C", "D", "E" })
            runVoidTask(paired.dispatch(
                RemoveFavoriteDeviceAction { QString::fromLatin1(name).toLower().repeated(2) }));
        for (const char* name : { "A", "B", "C", "D" })
            store(pairedDevice(QString::fromLatin1(name), QString::fromLatin1(name).toLower().repeated(2)));
        DevicesTabState tab(fixture.container(), navigator, snackBar);
        // The rows as each list arrives: the dragged row never jumps back.
        QList<QStringList> rowsOnArrival;
        // Declared after the tab and the list that the callback uses, so it is destroyed before
        // them.
        QObject watching;
        paired.watch(&watching, [&](const QList<FavoriteDevice>&) { rowsOnArrival.append(rowNames(tab)); });
        // Declared outside the block so that the task outlives the hold on the writes. Awaiting it
        // inside would wait for a write that can't finish.
        std::optional<QCoro::Task<void>> meanwhile;
        {
            // The other change is still being written when the row is dropped.
            HeldFileWrites held;
            // Dispatched before the drag, so the drag's own action has to work on the list this
            // one leaves behind.
            meanwhile.emplace(paired.dispatch(c.meanwhile));
            tab.finishDrag(c.from, c.slot);
        }
        runVoidTask(std::move(*meanwhile));
        // Every action dispatched so far has ended once one that changes nothing has run.
        runVoidTask(paired.dispatch(nothing));
        EXPECT_EQ(storedNames(), c.expected);
        EXPECT_EQ(rowNames(tab), c.expected);
        for (const QStringList& rows : rowsOnArrival)
            EXPECT_EQ(rows, c.expected);
        // Reads a snapshot of the file through a separate service, so the check depends on what
        // was written and not on the state in memory.
        PersistenceService reread(
            PreferencesStore::snapshot(fixture.container().read(persistenceProvider).store().filePath()));
        QStringList onDisk;
        // Uses the device's own alias, which is also what the rename case changes, from B to B2.
        for (const FavoriteDevice& device : readFavoriteDevices(reread))
            onDisk.append(device.alias);
        EXPECT_EQ(onDisk, c.expected);
    }
}

TEST_F(DevicesTabTest, ASavedDialogStoresOnlyTheChoicesThePersonChanged)
{
    const FavoriteDevice laptop = pairedDevice("Laptop", "aa");
    DevicesTabState tab(fixture.container(), navigator, snackBar);
    FavoriteDevicesNotifier& paired = fixture.container().read(favoriteDevicesProvider);
    using Edit = std::function<void(PairedDeviceDialogState&)>;
    // Each case pairs a change made elsewhere with an edit in the dialog, and the expected device
    // holds both. In the first, the hidden flag comes from the store and the name "Work laptop"
    // from the dialog.
    const struct {
        const char* name;
        // Stored elsewhere while the dialog is open.
        FavoriteDevice meanwhile;
        Edit edit;
        FavoriteDevice expected;
    } cases[] = {
        { "a name typed while the device was hidden elsewhere",
            laptop.with(&FavoriteDevice::hideDevice, true),
            [](PairedDeviceDialogState& dialog) {
                dialog.startEditingName();
                dialog.setNameField(QStringLiteral("Work laptop"));
            },
            laptop.with(&FavoriteDevice::hideDevice, true)
                .with(&FavoriteDevice::editedAlias, QStringLiteral("Work laptop")) },
        { "hidden while renamed elsewhere", laptop.with(&FavoriteDevice::editedAlias, QStringLiteral("Desk")),
            [](PairedDeviceDialogState& dialog) { dialog.setHideChoice(true); },
            laptop.with(&FavoriteDevice::editedAlias, QStringLiteral("Desk"))
                .with(&FavoriteDevice::hideDevice, true) },
        // Both rights come with the option chosen.
        { "read only chosen while the read right was taken elsewhere",
            laptop.with(&FavoriteDevice::allowRead, false).with(&FavoriteDevice::hideDevice, true),
            [](PairedDeviceDialogState& dialog) { dialog.chooseWrite(false); },
            laptop.with(&FavoriteDevice::allowWrite, false).with(&FavoriteDevice::hideDevice, true) },
        { "nothing changed", laptop.with(&FavoriteDevice::editedAlias, QStringLiteral("Desk")),
            [](PairedDeviceDialogState& dialog) {
                // Switching there and back ends at the value the dialog opened with, so it counts
                // as no change and "Desk" must survive the save.
                dialog.setHideChoice(true);
                dialog.setHideChoice(false);
            },
            laptop.with(&FavoriteDevice::editedAlias, QStringLiteral("Desk")) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the entry with this fingerprint back to its starting values, so a case doesn't
        // build on the one before it.
        store(laptop);
        std::optional<QCoro::Task<void>> meanwhile;
        // Optional so that the step can start and end the hold itself: writing the laptop above
        // must go through, and so must the writes awaited after the dialog.
        std::optional<HeldFileWrites> held;
        answers.then([&](AppRoute* route) {
            auto* dialog = qobject_cast<PairedDeviceDialogState*>(route->state());
            ASSERT_TRUE(dialog);
            // Still being written when the dialog is saved.
            held.emplace();
            // The order matters: the other change is dispatched while writes are held, then the
            // dialog is edited and saved, and the hold ends last. The save therefore meets a
            // change that is still under way.
            meanwhile.emplace(paired.dispatch(SaveFavoriteDeviceAction { c.meanwhile }));
            c.edit(*dialog);
            dialog->save();
            held.reset();
        });
        runVoidTask(tab.editPairedDevice(0));
        // Proves that the step got as far as dispatching the other change; reading an empty
        // optional on the next line would be undefined.
        ASSERT_TRUE(meanwhile);
        runVoidTask(std::move(*meanwhile));
        // Compares whole devices, so a field that was overwritten by accident fails the case even
        // if it isn't named there.
        EXPECT_EQ(paired.state(), QList { c.expected });
    }
}

TEST_F(DevicesTabTest, EditingStoresOnlyASavedDialogAndKeepsHiddenDevicesListed)
{
    store(pairedDevice("Laptop", "aa"));
    DevicesTabState tab(fixture.container(), navigator, snackBar);

    // Closing the route without an answer must end the edit and leave the store alone.
    answers.then([](AppRoute* route) { route->dismiss(); });
    runVoidTask(tab.editPairedDevice(0));
    EXPECT_EQ(storedNames(), QStringList { "Laptop" });

    answers.then([](AppRoute* route) {
        auto* dialog = qobject_cast<PairedDeviceDialogState*>(route->state());
        ASSERT_TRUE(dialog);
        dialog->startEditingName();
        dialog->setNameField(QStringLiteral("Work laptop"));
        dialog->setHideChoice(true);
        dialog->save();
    });
    runVoidTask(tab.editPairedDevice(0));
    EXPECT_EQ(storedNames(), QStringList { "Work laptop" });
    EXPECT_TRUE(fixture.container().read(favoriteDevicesProvider).state().at(0).hideDevice);
    // Hiding a device sets a flag on the entry but does not take it out of this tab, where it can
    // still be edited.
    EXPECT_EQ(rowNames(tab), QStringList { "Work laptop" });
    EXPECT_EQ(answers.opened, (QStringList { "PairedDeviceDialog", "PairedDeviceDialog" }));
}

TEST_F(DevicesTabTest, AnEditKeepsTheAddressAndAliasLearntWhileTheDialogWasOpen)
{
    store(pairedDevice("Laptop", "aa"));
    DevicesTabState tab(fixture.container(), navigator, snackBar);
    FavoriteDevicesNotifier& paired = fixture.container().read(favoriteDevicesProvider);
    std::optional<QCoro::Task<void>> hello;
    // The dialog was filled before this step runs, so it still holds the old alias, address and
    // port when it is saved.
    answers.then([&](AppRoute* route) {
        auto* dialog = qobject_cast<PairedDeviceDialogState*>(route->state());
        ASSERT_TRUE(dialog);
        // The device says hello from a new address while its dialog is open.
        hello.emplace(paired.dispatch(UpdateFavoriteAddressAction {
            QStringLiteral("aa"), QStringLiteral("Laptop 2"), QStringLiteral("10.0.0.9"), 41300 }));
        dialog->startEditingName();
        dialog->setNameField(QStringLiteral("Work laptop"));
        dialog->save();
    });
    runVoidTask(tab.editPairedDevice(0));
    ASSERT_TRUE(hello);
    runVoidTask(std::move(*hello));
    const FavoriteDevice stored = paired.state().at(0);
    // The edited name comes from the dialog, while the alias, address and port come from the
    // update that arrived meanwhile. The pairId was touched by neither and stays.
    EXPECT_EQ(stored.editedAlias, QStringLiteral("Work laptop"));
    EXPECT_EQ(stored.alias, QStringLiteral("Laptop 2"));
    EXPECT_EQ(stored.ip, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(stored.port, 41300);
    EXPECT_EQ(stored.pairId, QStringLiteral("Laptop-pair"));

    // A device removed while its dialog was open is not brought back by the save.
    answers.then([&](AppRoute* route) {
        auto* dialog = qobject_cast<PairedDeviceDialogState*>(route->state());
        ASSERT_TRUE(dialog);
        // The earlier task has been awaited by now, so the optional can be filled again. The
        // removal goes ahead of the save, which then finds no entry to change.
        hello.emplace(paired.dispatch(RemoveFavoriteDeviceAction { QStringLiteral("aa") }));
        dialog->save();
    });
    runVoidTask(tab.editPairedDevice(0));
    runVoidTask(std::move(*hello));
    EXPECT_TRUE(paired.state().isEmpty());
}

TEST_F(DevicesTabTest, DeletingAsksFirstAndRemovesEveryEntryOfThatFingerprint)
{
    store(pairedDevice("Phone", "aa"));
    store(pairedDevice("Tablet", "bb"));
    DevicesTabState tab(fixture.container(), navigator, snackBar);

    QString asked;
    answers.then([&](AppRoute* route) {
        auto* dialog = qobject_cast<ConfirmDialogState*>(route->state());
        ASSERT_TRUE(dialog);
        asked = dialog->title() + QLatin1Char('|') + dialog->message();
        // Saying no and, in the next step, closing the dialog without an answer must both keep the
        // device; only the explicit yes at the end removes one.
        dialog->answer(false);
    });
    runVoidTask(tab.removePairedDevice(0));
    EXPECT_EQ(asked, QStringLiteral("Delete Phone?|This action cannot be undone."));
    EXPECT_EQ(storedNames(), (QStringList { "Phone", "Tablet" }));

    answers.then([](AppRoute* route) { route->dismiss(); });
    runVoidTask(tab.removePairedDevice(0));
    EXPECT_EQ(storedNames(), (QStringList { "Phone", "Tablet" }));

    answers.then([](AppRoute* route) { qobject_cast<ConfirmDialogState*>(route->state())->answer(true); });
    // Row 1 is the tablet, so the phone that remains shows that the row asked about is the one
    // deleted.
    runVoidTask(tab.removePairedDevice(1));
    EXPECT_EQ(storedNames(), QStringList { "Phone" });
}

TEST_F(DevicesTabTest, AConfirmationAnsweredAfterTheTabWentRemovesNothing)
{
    store(pairedDevice("Phone", "aa"));
    auto tab = std::make_unique<DevicesTabState>(fixture.container(), navigator, snackBar);
    QPointer<AppRoute> pending;
    // Just remembers the route, which leaves the question open and the removal suspended while the
    // tab is destroyed.
    answers.then([&](AppRoute* route) { pending = route; });
    auto removal = tab->removePairedDevice(0);
    ASSERT_TRUE(pending);
    tab.reset();
    // The dialog belongs to a route of the navigator and so is still there after the tab has gone.
    // The answer is yes, so nothing but the tab's absence can stop the removal.
    qobject_cast<ConfirmDialogState*>(pending->state())->answer(true);
    // The task must still come to an end even though the tab that started it no longer exists.
    runVoidTask(std::move(removal));
    EXPECT_EQ(storedNames(), QStringList { "Phone" });
}

TEST_F(DevicesTabTest, RenamingStoresTheNameRestartsTheServerAndForgetsNearbyDevices)
{
    SettingsNotifier& settings = fixture.container().read(settingsProvider);
    runVoidTask(settings.setDeviceName(QStringLiteral("Desk")));
    // A port other than the 41288 used elsewhere, so the check on the running server shows that
    // the setting was applied.
    runVoidTask(settings.setPort(41377));
    DevicesTabState tab(fixture.container(), navigator, snackBar);

    // Cancelled, empty or unchanged: nothing happens.
    for (const QString& typed : { QStringLiteral("<cancel>"), QString(), QStringLiteral("Desk") }) {
        // The typed text is captured by value because the step runs later, from inside the
        // navigator's signal.
        answers.then([typed](AppRoute* route) {
            auto* prompt = qobject_cast<TextPromptDialogState*>(route->state());
            ASSERT_TRUE(prompt);
            // The prompt opens with the current name filled in, which is why submitting "Desk"
            // counts as unchanged.
            EXPECT_EQ(prompt->text(), QStringLiteral("Desk"));
            if (typed == QStringLiteral("<cancel>")) {
                prompt->cancel();
                return;
            }
            prompt->setText(typed);
            prompt->submit();
        });
        runVoidTask(tab.renameThisDevice());
    }
    // No server was running before, so a rename that wrongly went ahead would have left one here.
    EXPECT_FALSE(fixture.container().read(serverProvider).state().has_value());
    EXPECT_EQ(settings.state().deviceName, QStringLiteral("Desk"));

    Device nearby;
    nearby.ip = QStringLiteral("10.0.0.8");
    nearby.fingerprint = QStringLiteral("ee");
    nearby.alias = QStringLiteral("Neighbour");
    fixture.container().read(nearbyDevicesProvider).recordDevice(nearby);
    bool scanned = false;
    fixture.container().read(nearbyDevicesProvider).watch(&tab, [&](const NearbyDevicesState& state) {
        // Remembers that scanning was on at some time, since it may be over again when the rename
        // returns.
        scanned = scanned || state.scanningNow;
    });
    answers.then([](AppRoute* route) {
        auto* prompt = qobject_cast<TextPromptDialogState*>(route->state());
        prompt->setText(QStringLiteral("Studio"));
        prompt->submit();
    });
    runVoidTask(tab.renameThisDevice());
    const OptionalServerState& server = fixture.container().read(serverProvider).state();
    ASSERT_TRUE(server.has_value());
    EXPECT_EQ(server->alias, QStringLiteral("Studio"));
    EXPECT_EQ(server->port, 41377);
    EXPECT_EQ(settings.state().deviceName, QStringLiteral("Studio"));
    EXPECT_EQ(tab.thisDeviceName(), QStringLiteral("Studio"));
    // The neighbour recorded above must be gone, as the list starts again after the rename.
    EXPECT_TRUE(fixture.container().read(nearbyDevicesProvider).state().devices.isEmpty());
    EXPECT_TRUE(scanned);
    // A rename that works gives no message; the bar is used when the server can't start.
    EXPECT_FALSE(snackBar.visible());
    runVoidTask(fixture.container().read(serverProvider).stopServer());
    // Without a running server there is no name to show, even though the setting still holds
    // "Studio".
    EXPECT_EQ(tab.thisDeviceName(), QStringLiteral("-"));
}

TEST_F(DevicesTabTest, ARenameWhoseServerCannotStartKeepsTheNameAndShowsTheError)
{
    QTcpServer taken;
    // Occupies the port before the rename, so the server's own attempt to listen on it has to
    // fail.
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 41378));
    SettingsNotifier& settings = fixture.container().read(settingsProvider);
    runVoidTask(settings.setPort(41378));
    DevicesTabState tab(fixture.container(), navigator, snackBar);
    bool scanned = false;
    fixture.container().read(nearbyDevicesProvider).watch(&tab, [&](const NearbyDevicesState& state) {
        scanned = scanned || state.scanningNow;
    });
    answers.then([](AppRoute* route) {
        auto* prompt = qobject_cast<TextPromptDialogState*>(route->state());
        prompt->setText(QStringLiteral("Studio"));
        prompt->submit();
    });
    runVoidTask(tab.renameThisDevice());
    // The name is stored even though the server fails to start, and it is not rolled back.
    EXPECT_EQ(settings.state().deviceName, QStringLiteral("Studio"));
    EXPECT_TRUE(snackBar.visible());
    EXPECT_TRUE(snackBar.isError());
    EXPECT_FALSE(snackBar.message().isEmpty());
    // The failure ends the rename before a new scan begins.
    EXPECT_FALSE(scanned);
}

TEST_F(DevicesTabTest, ARenameStartedFromTheViewShowsAServerThatCannotStartAndLogsWhy)
{
    // Created before the action so that it is already capturing when the failure is logged.
    CapturedLog log;
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 41379));
    runVoidTask(fixture.container().read(settingsProvider).setPort(41379));
    DevicesTabState tab(fixture.container(), navigator, snackBar);
    answers.then([](AppRoute* route) {
        auto* prompt = qobject_cast<TextPromptDialogState*>(route->state());
        prompt->setText(QStringLiteral("Studio"));
        prompt->submit();
    });
    // As the view calls it: nobody awaits the action.
    ASSERT_TRUE(QMetaObject::invokeMethod(&tab, "requestRename"));
    // There is no task to await here, so the visible bar is the sign that the action has failed
    // and been reported.
    ASSERT_TRUE(spinUntil([&] { return snackBar.visible(); }));
    EXPECT_TRUE(snackBar.isError());
    EXPECT_EQ(snackBar.message(), QStringLiteral("Server Failure"));
    // The person sees a short general text, while the log names the step that failed and the port
    // involved.
    EXPECT_TRUE(log.has({ "Applying the server settings failed", "41379" })) << log.text().toStdString();
}

TEST_F(DevicesTabTest, AnEditWhoseStoreFailsReachesThePersonAndTheLog)
{
    CapturedLog log;
    store(pairedDevice("Laptop", "aa"));
    // The store's file can no longer be replaced: its place is taken by a folder.
    const QString file = fixture.container().read(persistenceProvider).store().filePath();
    // The device was stored before this, so the tab can still list it from memory. Removing the
    // file frees its path for a folder, which a later write can't replace with a file.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    DevicesTabState tab(fixture.container(), navigator, snackBar);
    answers.then([](AppRoute* route) {
        auto* dialog = qobject_cast<PairedDeviceDialogState*>(route->state());
        ASSERT_TRUE(dialog);
        dialog->startEditingName();
        dialog->setNameField(QStringLiteral("Work laptop"));
        dialog->save();
    });
    // As the view calls it: nobody awaits the action.
    ASSERT_TRUE(QMetaObject::invokeMethod(&tab, "requestEdit", Q_ARG(int, 0)));
    // Spins the event loop, because the edit goes on after invokeMethod() has returned.
    ASSERT_TRUE(spinUntil([&] { return snackBar.visible(); }));
    EXPECT_TRUE(snackBar.isError());
    EXPECT_EQ(snackBar.message(), QStringLiteral("Error"));
    EXPECT_TRUE(log.has({ "DevicesTab", "Editing a paired device failed", file }))
        << log.text().toStdString();
    // Clears away the folder that stands in the place of the store's file.
    QDir(file).removeRecursively();
}

TEST(PairedDeviceDialog, EditsACopyAndSavesWhatTheUserChose)
{
    FavoriteDevice device = pairedDevice("Phone", "aa");
    device.editedAlias = QStringLiteral("My phone");
    // Both rights start switched off, so a right that is on afterwards must come from the choice
    // made in the dialog.
    device.allowRead = false;
    device.allowWrite = false;

    struct Case {
        const char* name;
        std::function<void(PairedDeviceDialogState&)> edit;
        // Empty means that the device has no edited name left and is shown under its own alias.
        std::optional<QString> editedAlias;
        bool read;
        bool write;
    };
    const Case cases[] = {
        { "blank name removes the edited one",
            [](PairedDeviceDialogState& d) {
                // Three spaces count as blank, so finishing the edit drops "My phone" and doesn't
                // store the spaces.
                d.startEditingName();
                d.setNameField(QStringLiteral("   "));
                d.finishEditingName();
            },
            std::nullopt, false, false },
        { "name kept as typed, saved while editing",
            [](PairedDeviceDialogState& d) {
                d.startEditingName();
                // The spaces around the name are kept as typed. The edit is never finished here,
                // so edited() has to take in the open field.
                d.setNameField(QStringLiteral(" Phone 2 "));
            },
            QStringLiteral(" Phone 2 "), false, false },
        { "read only turns read on", [](PairedDeviceDialogState& d) { d.chooseWrite(false); },
            QStringLiteral("My phone"), true, false },
        { "read and write", [](PairedDeviceDialogState& d) { d.chooseWrite(true); },
            QStringLiteral("My phone"), true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // True means that this system can offer the rights. The system's name is used in the note
        // shown when it can't.
        PairedDeviceDialogState dialog(device, true, QStringLiteral("Linux"));
        c.edit(dialog);
        const FavoriteDevice saved = dialog.edited();
        EXPECT_EQ(saved.editedAlias, c.editedAlias);
        EXPECT_EQ(saved.allowRead, c.read);
        EXPECT_EQ(saved.allowWrite, c.write);
        EXPECT_EQ(saved.id, device.id);
        EXPECT_EQ(saved.alias, QStringLiteral("Phone"));
    }

    PairedDeviceDialogState blank(device, true, QStringLiteral("Linux"));
    blank.startEditingName();
    blank.setNameField(QString());
    blank.finishEditingName();
    // With the edited name gone, both the shown name and the field fall back to the alias "Phone".
    EXPECT_EQ(blank.shownName(), QStringLiteral("Phone"));
    EXPECT_EQ(blank.nameField(), QStringLiteral("Phone"));
    EXPECT_TRUE(blank.unavailableNote().isEmpty());
    EXPECT_EQ(blank.readOnlyLabel(), QStringLiteral("Read only"));
}

TEST(PairedDeviceDialog, WhereThisSystemCannotHostTheRightsAreOffAndTheNoteNamesIt)
{
    FavoriteDevice device = pairedDevice("Phone", "aa");
    PairedDeviceDialogState dialog(device, false, QStringLiteral("Plan 9"));
    // The choice is made on purpose although the rights are unavailable, to show that it has no
    // effect on the saved device.
    dialog.chooseWrite(true);
    // The star ties each label to the note, which starts with the same sign and carries the system
    // name given to the dialog.
    EXPECT_EQ(dialog.readOnlyLabel(), QStringLiteral("Read only *"));
    EXPECT_EQ(dialog.readWriteLabel(), QStringLiteral("Read & write *"));
    EXPECT_EQ(dialog.unavailableNote(), QStringLiteral("* unavailable on Plan 9"));
    const FavoriteDevice saved = dialog.edited();
    EXPECT_FALSE(saved.allowRead);
    EXPECT_FALSE(saved.allowWrite);
}

TEST(PairedDeviceDialog, CancelAndDismissAnswerNothing)
{
    AppNavigator navigator;
    int step = 0;
    QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [&step](AppRoute* route) {
        auto* dialog = qobject_cast<PairedDeviceDialogState*>(route->state());
        // Changes something before leaving, so the empty answers below show that the edit is
        // discarded and not that there was nothing to save.
        dialog->chooseWrite(false);
        // The first dialog is left through its own cancel() and the second by closing the route,
        // and both must give the same empty answer.
        if (step++ == 0)
            dialog->cancel();
        else
            route->dismiss();
    });
    EXPECT_EQ(runTask(showPairedDeviceDialog(navigator, pairedDevice("Phone", "aa"))), std::nullopt);
    EXPECT_EQ(runTask(showPairedDeviceDialog(navigator, pairedDevice("Phone", "aa"))), std::nullopt);
}

} // namespace
} // namespace wendaro
