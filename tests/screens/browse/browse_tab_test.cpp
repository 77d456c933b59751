/*
 * Checks the Browse tab on two levels: first the sorting of nearby and stored devices into visible
 * and hidden entries, then a whole BrowseTabState over a client container. In the second part
 * devices enter through the nearby notifier and filters through the tab's toggles, and the results
 * are read back from the card models and the stored settings. A filter flip shows in the tab
 * before it is stored, so the tests wait for queued changes before they read the settings. The
 * fixture's page callbacks count openings, and the browser page can be held open to try a second
 * tap.
 */
#include "core/paired/favorite_devices_notifier.h"
#include "core/persistence/store_test_support.h"
#include "core/settings/settings_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/pairing/client_this_device.h"
#include "hosting/roots/shared_roots_fixture.h"
#include "screens/browse/browse_links.h"
#include "screens/browse/browse_tab_state.h"
#include "transfers/api/client_test_fixture.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTimer>

namespace wendaro {
namespace {

using namespace wendaro::testing;

Device computer(const QString& alias, const QString& fingerprint, DeviceType type)
{
    Device device;
    device.alias = alias;
    device.fingerprint = fingerprint;
    device.ip = QStringLiteral("10.0.0.") + QString::number(alias.size());
    device.port = 41288;
    device.deviceType = type;
    return device;
}

// Only a paired favorite gets a pairId; without one the device is stored but counts as not paired.
// The id is made from the alias, "Mac" giving "Mac-id", so a test can tell a stored record from
// the id made up for a stranger.
FavoriteDevice stored(const Device& device, bool paired = true, bool hidden = false)
{
    FavoriteDevice favorite = provisionalFavorite(device);
    favorite.id = device.alias + QStringLiteral("-id");
    if (paired)
        favorite.pairId = QStringLiteral("p");
    favorite.hideDevice = hidden;
    return favorite;
}

// The title also carries the pairing state, as an entry that is not paired ends in " *". One
// string list thus checks membership, order and pairing together.
QStringList titles(const QList<BrowseEntry>& entries)
{
    QStringList names;
    for (const BrowseEntry& entry : entries)
        names.append(BrowseCardsModel::titleOf(entry));
    return names;
}

// Nearby runs Stranger, Mac, Windows, Linux, yet the entries run Linux, Windows, Mac, Stranger:
// stored devices come in their stored order and the one without a record comes last. Phone, Tablet
// and Odd show up in neither list, because their types are left out altogether instead of being
// moved to the hidden cards.
TEST(BrowseEntries, ListsComputersThatShareInRankOrderAndHidesWhatTheFiltersSay)
{
    const Device phone = computer("Phone", "p1", DeviceType::android);
    const Device tablet = computer("Tablet", "t1", DeviceType::ios);
    const Device odd = computer("Odd", "u1", DeviceType::unknown);
    const Device mac = computer("Mac", "m1", DeviceType::mac);
    const Device windows = computer("Windows PC", "w1", DeviceType::windows);
    const Device linux = computer("Linux box", "l1", DeviceType::linux);
    const Device stranger = computer("Stranger", "s1", DeviceType::windows);
    const Device shy = computer("Shy", "h1", DeviceType::mac);
    const QList<Device> nearby { phone, stranger, tablet, odd, mac, windows, linux, shy };
    // Stored order: the Linux box first, then the Windows PC; the mac is stored but not paired.
    const QList<FavoriteDevice> favorites { stored(linux), stored(windows), stored(mac, false),
        stored(shy, true, true) };

    // The hidden list is compared too, so a filter has to move a card across and not lose it.
    // Hidden cards keep the rank order as well: with macs filtered, "Mac *" stands before "Shy".
    struct Case {
        const char* name;
        QList<DeviceType> hiddenTypes;
        bool hideUnpaired;
        QStringList visible;
        QStringList hidden;
    };
    // Shy is hidden in each case by its own hideDevice flag, whatever the filters say. Hiding
    // unpaired computers takes out Stranger but leaves "Mac *", because the mac has a stored
    // record; lacking a pairId is not enough.
    const Case cases[] = {
        { "no filter", {}, false, { "Linux box", "Windows PC", "Mac *", "Stranger *" }, { "Shy" } },
        { "unpaired hidden", {}, true, { "Linux box", "Windows PC", "Mac *" }, { "Shy", "Stranger *" } },
        { "Mac hidden", { DeviceType::mac }, false, { "Linux box", "Windows PC", "Stranger *" },
            { "Mac *", "Shy" } },
        { "Linux hidden", { DeviceType::linux }, false, { "Windows PC", "Mac *", "Stranger *" },
            { "Linux box", "Shy" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BrowseEntries entries = browseEntries(nearby, favorites, c.hiddenTypes, c.hideUnpaired, true);
        EXPECT_EQ(titles(entries.visible), c.visible);
        EXPECT_EQ(titles(entries.hidden), c.hidden);
    }

    const BrowseEntries entries = browseEntries(nearby, favorites, {}, false, true);
    EXPECT_EQ(entries.visible[2].favorite.id, QStringLiteral("Mac-id"));
    EXPECT_FALSE(entries.visible[2].paired);
    // A device without a stored record gets an id from its fingerprint, so s1 becomes unpaired_s1.
    EXPECT_EQ(entries.visible[3].favorite.id, QStringLiteral("unpaired_s1"));
    EXPECT_TRUE(entries.thisDeviceListed);
    EXPECT_FALSE(entries.thisDeviceHidden);
    // This computer's card is kept as a flag and not as an entry of the visible list, so the count
    // is 4 entries + 1 = 5.
    EXPECT_EQ(entries.visibleCount(), 5);
    // A filter on this computer's type sets thisDeviceHidden, while false as the last argument
    // keeps the card from being listed at all.
    EXPECT_TRUE(browseEntries(nearby, favorites, { DeviceType::thisDevice }, false, true).thisDeviceHidden);
    EXPECT_FALSE(browseEntries(nearby, favorites, {}, false, false).thisDeviceListed);
}

TEST(BrowseEntries, ThisComputersCardNamesItselfAndShowsItsAnnouncedName)
{
    Device self = computer("Studio", "me", DeviceType::linux);
    self.deviceModel = QStringLiteral("ThinkStation");
    const BrowseEntry entry = thisDeviceEntry(self);
    EXPECT_EQ(BrowseCardsModel::titleOf(entry), QStringLiteral("This Device"));
    EXPECT_EQ(BrowseCardsModel::keyOf(entry), QStringLiteral("this_device"));
    EXPECT_EQ(entry.device.ip, QStringLiteral("Studio"));
    EXPECT_TRUE(entry.paired);
}

// A client container with its identity over the Linux shell services, and a scratch folder
// to share.
class BrowseTabTest : public ::testing::Test {
protected:
    ProviderContainer& container() { return m_client.container(); }
    SettingsNotifier& settings() { return container().read(settingsProvider); }
    // Creates the folder before adding it and waits for the settings change to end, so the root is
    // there when the call returns.
    void share(const QString& name)
    {
        const QString path = m_scratch + QLatin1Char('/') + name;
        QDir().mkpath(path);
        runVoidTask(addSharedFolderPath(settings(), path));
    }

    // Built on first use, so a test can prepare the container before the tab reads it; later calls
    // return the same tab. The first callback plays the browser page, the second the shared
    // folders page.
    BrowseTabState& tab()
    {
        if (!m_tab) {
            m_tab = std::make_unique<BrowseTabState>(
                container(), m_snackBar,
                [this](BrowseSession session) -> QCoro::Task<void> {
                    // Stores the number of roots of each session, so the size of the list tells
                    // how often the browser was opened.
                    browsed.append(session.roots.size());
                    co_await waitForPage();
                },
                [this]() -> QCoro::Task<void> {
                    ++sharedFolderPages;
                    // Sharing happens before the page's task ends, as if the person had added a
                    // folder and then gone back.
                    if (shareOnPage)
                        share(QStringLiteral("Shared"));
                    co_return;
                });
        }
        return *m_tab;
    }
    // Keeps the browser page open while holdPage is set, looking again every 5 ms. The limit of
    // 4000 rounds ends the wait after about 20 s, so a test that stops early does not hang. With
    // holdPage false it returns without waiting.
    QCoro::Task<void> waitForPage()
    {
        for (int round = 0; holdPage && round < 4000; ++round) {
            QTimer tick;
            tick.setSingleShot(true);
            tick.start(5);
            co_await qCoro(&tick).waitForTimeout();
        }
    }
    QStringList visibleTitles()
    {
        QStringList names;
        BrowseCardsModel* cards = tab().visibleCards();
        for (int row = 0; row < cards->rowCount(); ++row)
            names.append(cards->data(cards->index(row), BrowseCardsModel::titleRole).toString());
        return names;
    }

    std::shared_ptr<FakeDesktop> m_desktop = std::make_shared<FakeDesktop>();
    // Stands after m_desktop, which its initializer uses, and before m_client, so the guard exists
    // when the client container is built and outlives it.
    ChannelHandlerGuard m_guard { std::make_shared<ScriptedShell>(m_desktop) };
    QString m_scratch = freshFolder();
    ClientFixture m_client;
    SnackBarService m_snackBar;
    // Declared after m_client and m_snackBar, both of which the tab is given, so it is destroyed
    // before them.
    std::unique_ptr<BrowseTabState> m_tab;
    QList<qsizetype> browsed;
    int sharedFolderPages = 0;
    bool shareOnPage = false;
    bool holdPage = false;
};

TEST_F(BrowseTabTest, TheListFollowsDiscoveryAndTheFilterIsStored)
{
    EXPECT_EQ(visibleTitles(), QStringList { "This Device" });
    EXPECT_FALSE(tab().showPlaceholder());
    NearbyDevicesNotifier& nearby = container().read(nearbyDevicesProvider);
    nearby.setScanning(true);
    // A running scan brings the placeholder even though this computer's card is still listed.
    EXPECT_TRUE(tab().showPlaceholder());
    nearby.setScanning(false);

    nearby.recordDevice(computer("Studio-PC", "w1", DeviceType::windows));
    EXPECT_EQ(visibleTitles(), (QStringList { "Studio-PC *", "This Device" }));

    tab().toggleHiddenType(int(DeviceType::thisDevice));
    tab().toggleHiddenType(int(DeviceType::windows));
    EXPECT_TRUE(visibleTitles().isEmpty());
    EXPECT_TRUE(tab().showPlaceholder());
    EXPECT_EQ(tab().hiddenCards()->count(), 2);
    // The cards have already moved, but the mask is stored by a task that ends later, hence the
    // wait.
    ASSERT_TRUE(spinUntil([&] {
        return settings().state().hideDeviceTypes
            == deviceTypeMask({ DeviceType::thisDevice, DeviceType::windows });
    }));
    // The second flip of a type clears its bit and leaves the bit of the other type set.
    tab().toggleHiddenType(int(DeviceType::windows));
    ASSERT_TRUE(spinUntil(
        [&] { return settings().state().hideDeviceTypes == deviceTypeMask({ DeviceType::thisDevice }); }));
    EXPECT_EQ(visibleTitles(), QStringList { "Studio-PC *" });
    EXPECT_EQ(tab().filterTypes().size(), 4);
}

TEST_F(BrowseTabTest, AFilterFlipStoresOnlyItsTypeOnTheTypesAsTheyStandThen)
{
    // Without this call the tab would be built by its first use below, in the middle of the held
    // writes.
    tab();
    const DeviceType mac = DeviceType::mac;
    const DeviceType windows = DeviceType::windows;
    std::optional<bool> macShownHiddenMeanwhile;
    std::optional<QCoro::Task<void>> meanwhile;
    QObject watching;
    // Once another setting has landed, and while the first flip still waits to be stored,
    // the person flips a second type.
    settings().watch(&watching, [&](const SettingsState& state) {
        // The second condition makes this run once: later changes also arrive with gridView true,
        // and flipping windows again would undo the first flip.
        if (state.gridView && !macShownHiddenMeanwhile) {
            macShownHiddenMeanwhile = tab().isTypeHidden(int(mac));
            tab().toggleHiddenType(int(windows));
        }
    });
    {
        // While the writes are held the grid view change cannot end, so the mac flip queues behind
        // it. The tab already answers with the flipped value.
        HeldFileWrites held;
        meanwhile.emplace(settings().setGridView(true));
        tab().toggleHiddenType(int(mac));
        EXPECT_TRUE(tab().isTypeHidden(int(mac)));
    }
    runVoidTask(std::move(*meanwhile));
    // Every change queued so far has ended once a change that changes nothing has run.
    runVoidTask(
        settings().changeSettings([](const SettingsState&) { return std::optional<SettingsState>(); }));
    EXPECT_EQ(macShownHiddenMeanwhile, true);
    // Both bits must survive. A flip that stored the whole mask as it stood at the tap could drop
    // the mac bit, which was not stored yet when windows was flipped.
    EXPECT_EQ(settings().state().hideDeviceTypes, deviceTypeMask({ mac, windows }));
    EXPECT_TRUE(settings().state().gridView);
    EXPECT_TRUE(tab().isTypeHidden(int(mac)));
    EXPECT_TRUE(tab().isTypeHidden(int(windows)));

    // A type flipped elsewhere keeps its bit when the filter flips another.
    {
        HeldFileWrites held;
        // The stored mask is {mac, windows}. This change adds linux, then the waiting flip takes
        // out mac, which leaves {windows, linux}; a flip worked out from the mask at the tap would
        // store {windows} and lose linux.
        meanwhile.emplace(settings().changeSettings([](const SettingsState& latest) {
            return std::optional(latest.with(&SettingsState::hideDeviceTypes,
                latest.hideDeviceTypes | deviceTypeMask({ DeviceType::linux })));
        }));
        tab().toggleHiddenType(int(mac));
    }
    runVoidTask(std::move(*meanwhile));
    runVoidTask(
        settings().changeSettings([](const SettingsState&) { return std::optional<SettingsState>(); }));
    EXPECT_EQ(settings().state().hideDeviceTypes, deviceTypeMask({ windows, DeviceType::linux }));
    EXPECT_FALSE(tab().isTypeHidden(int(mac)));
    EXPECT_TRUE(tab().isTypeHidden(int(DeviceType::linux)));
}

TEST_F(BrowseTabTest, AComputerComingGoingOrRenamedTouchesOnlyItsOwnCard)
{
    NearbyDevicesNotifier& nearby = container().read(nearbyDevicesProvider);
    const auto at = [](Device device, int n) {
        device.ip = QStringLiteral("10.0.1.%1").arg(n);
        return device;
    };
    for (int n = 1; n <= 3; ++n)
        nearby.recordDevice(
            at(computer(QStringLiteral("PC %1").arg(n), QStringLiteral("f%1").arg(n), DeviceType::linux), n));
    BrowseCardsModel* cards = tab().visibleCards();
    ASSERT_EQ(cards->count(), 4);
    // A Repeater makes every card anew on a reset: with a couple of hundred computers listed,
    // each hello of a stranger cost that much.
    QSignalSpy resets(cards, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(cards, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(cards, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(cards, &QAbstractItemModel::dataChanged);

    // Three changes, one signal each: a new fingerprint inserts a row, the known f2 with a new
    // alias updates its row, and a removal takes one row out.
    nearby.recordDevice(at(computer(QStringLiteral("PC 4"), QStringLiteral("f4"), DeviceType::linux), 4));
    nearby.recordDevice(at(computer(QStringLiteral("Renamed"), QStringLiteral("f2"), DeviceType::linux), 2));
    nearby.removeDeviceByIp(QStringLiteral("10.0.1.1"));
    EXPECT_EQ(visibleTitles(), (QStringList { "Renamed *", "PC 3 *", "PC 4 *", "This Device" }));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    // Argument 1 of rowsInserted and rowsRemoved is the first row. PC 4 lands at row 3, in front
    // of this computer's card, which stays last.
    EXPECT_EQ(inserted.first().at(1).toInt(), 3);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first().at(1).toInt(), 0);
    ASSERT_EQ(changed.count(), 1);
    // The rename came before the removal of PC 1, so f2 was still at row 1; afterwards it is at
    // row 0.
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 1);
}

// The animation needs cards both before and after the change. Going from no card to one, or from
// one to none, switches at once; a scan that starts or ends over one listed card animates.
TEST_F(BrowseTabTest, ThePlaceholderAnimatesOnlyWhileCardsWereAndStayListed)
{
    NearbyDevicesNotifier& nearby = container().read(nearbyDevicesProvider);
    // Nothing listed yet: it comes at once.
    tab().toggleHiddenType(int(DeviceType::thisDevice));
    EXPECT_TRUE(tab().showPlaceholder());
    EXPECT_FALSE(tab().placeholderAnimates());
    // The first card takes its place at once, too.
    nearby.recordDevice(computer("Studio-PC", "w1", DeviceType::windows));
    EXPECT_FALSE(tab().showPlaceholder());
    EXPECT_FALSE(tab().placeholderAnimates());
    // A scan over listed cards brings it in, and takes it away, with the animation.
    nearby.setScanning(true);
    EXPECT_TRUE(tab().showPlaceholder());
    EXPECT_TRUE(tab().placeholderAnimates());
    nearby.setScanning(false);
    EXPECT_FALSE(tab().showPlaceholder());
    EXPECT_TRUE(tab().placeholderAnimates());
    // The last card going: at once again.
    tab().toggleHiddenType(int(DeviceType::windows));
    EXPECT_TRUE(tab().showPlaceholder());
    EXPECT_FALSE(tab().placeholderAnimates());
}

TEST_F(BrowseTabTest, NeedHelpOpensTheGuideTheBuildNames)
{
    // This build names none: the button is not offered and opens nothing.
    EXPECT_EQ(tab().helpUrl(), builtGuideUrl());
    QStringList opened;
    tab().setHelpLink(QString(), [&](const QString& address) { opened.append(address); });
    // With an empty address the opener is not called, so the list stays empty.
    tab().openHelp();
    EXPECT_TRUE(opened.isEmpty());
    tab().setHelpLink(
        QStringLiteral("https://guide.test/browse"), [&](const QString& address) { opened.append(address); });
    tab().openHelp();
    EXPECT_EQ(opened, QStringList { "https://guide.test/browse" });
}

TEST_F(BrowseTabTest, ThisComputerWithoutSharedFoldersOpensTheSharedFoldersPageFirst)
{
    // Nothing is shared when the page ends, so the browser stays closed and the card is no longer
    // busy.
    runVoidTask(tab().openThisDevice());
    EXPECT_EQ(sharedFolderPages, 1);
    EXPECT_TRUE(browsed.isEmpty());
    EXPECT_FALSE(tab().isBusy(QStringLiteral("this_device")));

    shareOnPage = true;
    // The roots are looked at again after the page ends: the folder added there lets the same tap
    // go on to the browser, with 1 root.
    runVoidTask(tab().openThisDevice());
    EXPECT_EQ(sharedFolderPages, 2);
    EXPECT_EQ(browsed, QList<qsizetype> { 1 });

    // Shared already: straight to the browser; a second tap while it is open does nothing.
    holdPage = true;
    auto first = tab().openThisDevice();
    ASSERT_TRUE(spinUntil([&] { return browsed.size() == 2; }));
    EXPECT_TRUE(tab().isBusy(QStringLiteral("this_device")));
    // This must return while the first call is still in the browser page. Were it to open another
    // one, the number of sessions would go to 3.
    runVoidTask(tab().openThisDevice());
    holdPage = false;
    runVoidTask(std::move(first));
    EXPECT_EQ(browsed.size(), 2);
    EXPECT_EQ(sharedFolderPages, 2);
    EXPECT_FALSE(tab().isBusy(QStringLiteral("this_device")));
}

} // namespace
} // namespace wendaro
