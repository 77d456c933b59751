/*
 * Tests the settings notifier on top of a real preferences file. A setter writes through the
 * persistence service first, then replaces the state, then the watchers hear of it; a failed write
 * leaves the state as it was. Besides this order the tests cover corrected values, overlapping
 * changes, the state after a reset and shared roots that cannot be fully read. Many checks open a
 * second store on the same path, because the first one's answer alone would not show what reached
 * the file.
 */
#include "core/persistence/store_test_support.h"
#include "core/settings/settings_notifier.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace wendaro {
namespace {

using testing::failureOf;
using testing::failureText;
using testing::freshStore;

// The two roots differ in having a bookmark and having none, so lists of both cover the set and
// the empty optional.
const SharedRoot kPhotos { QStringLiteral("r1"), QStringLiteral("Photos"), QStringLiteral("/home/a/Photos"),
    QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC), QStringLiteral("Ym9vaw==") };
const SharedRoot kMusic { QStringLiteral("r2"), QStringLiteral("Music"), QStringLiteral("/home/a/Music"),
    QDateTime(QDate(2025, 3, 2), QTime(8, 0), Qt::UTC), std::nullopt };

class SettingsNotifierTest : public ::testing::Test {
protected:
    // Declared before the container, whose initializer uses it. The override gives the notifier
    // this same service, so what a test writes or breaks here is what the notifier works with.
    std::shared_ptr<PersistenceService> persistence = std::make_shared<PersistenceService>(freshStore());
    ProviderContainer container { { persistenceProvider.overrideWithValue(persistence) } };

    SettingsNotifier& settings() { return container.read(settingsProvider); }
    PreferencesStore& store() { return persistence->store(); }
    // Makes every later write of the store fail: the file's place is taken by a folder.
    void breakTheFile()
    {
        // The file has to go first, since a folder cannot be created at a path a file occupies.
        // There may be no file yet, so the result of the removal is not checked. A test that wants
        // to write again removes the folder itself.
        QFile::remove(store().filePath());
        QDir().mkpath(store().filePath());
    }
};

TEST_F(SettingsNotifierTest, AnEmptyStoreGivesTheValuesWhenNothingIsStored)
{
    // Compares the whole printed state, so a new field or a changed default shows up here. The
    // text also pins the field order, the printed form of an unset optional (null) and that of an
    // empty list.
    EXPECT_EQ(toText(settings().state()),
        QStringLiteral(
            "SettingsState(deviceName: My Device, port: 41288, multicastScan: true, mdnsScan: true, "
            "multicastGroup: 224.0.0.192, multicastPort: null, fullNetScan: true, scanIpRange: null, "
            "themeMode: ThemePreference.system, primaryColor: null, locale: null, autostart: false, "
            "closeToTray: true, historyDepth: 200, saveHistory: true, blockUnpaired: false, "
            "hideUnpaired: false, hideDeviceTypes: 0, sharedRoots: (), gridView: false, "
            "openFilesWithSingleClick: true, confirmFileBrowserClose: true, defaultAllowWrite: true, "
            "useTrashForDeletes: true, showHiddenFiles: false)"));
}

TEST_F(SettingsNotifierTest, TheFirstStateIsReadFromTheStore)
{
    // These writes go past the notifier, and settings() is first called after the last of them, so
    // the values below can reach the state only through the store.
    ASSERT_FALSE(failureOf(persistence->writeDeviceName(QStringLiteral("Office"))));
    ASSERT_FALSE(failureOf(persistence->writePort(5000)));
    ASSERT_FALSE(failureOf(persistence->writeMulticastPort(5001)));
    ASSERT_FALSE(failureOf(persistence->writeThemeMode(ThemePreference::dark)));
    ASSERT_FALSE(failureOf(persistence->writePrimaryColor(kDefaultPrimaryColor)));
    // Written as the raw tag under its key, which checks that the stored text "zh-Hant" is read as
    // AppLocale::zhHant.
    ASSERT_FALSE(failureOf(store().writeString(QStringLiteral("locale"), QStringLiteral("zh-Hant"))));
    ASSERT_FALSE(failureOf(persistence->writeHideDeviceTypes(40)));
    ASSERT_FALSE(failureOf(persistence->writeSharedRoots({ kPhotos, kMusic })));
    ASSERT_FALSE(failureOf(persistence->writeShowHiddenFiles(true)));

    // Fields not named here keep their defaults, so the comparison also shows that loading leaves
    // the rest alone.
    const SettingsState expected = SettingsState {}
                                       .with(&SettingsState::deviceName, QStringLiteral("Office"))
                                       .with(&SettingsState::port, 5000)
                                       .with(&SettingsState::multicastPort, 5001)
                                       .with(&SettingsState::themeMode, ThemePreference::dark)
                                       .with(&SettingsState::primaryColor, kDefaultPrimaryColor)
                                       .with(&SettingsState::locale, AppLocale::zhHant)
                                       .with(&SettingsState::hideDeviceTypes, qint64(40))
                                       .with(&SettingsState::sharedRoots, QList { kPhotos, kMusic })
                                       .with(&SettingsState::showHiddenFiles, true);
    EXPECT_EQ(settings().state(), expected);
}

TEST_F(SettingsNotifierTest, EachSetterStoresFirstAndThenReplacesTheState)
{
    // One row per setter: the call, and how its result looks in the state and in the persistence
    // service. The two predicates are separate because they are asked at different moments, the
    // store's already from inside the notification.
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(SettingsNotifier&)> set;
        std::function<bool(const SettingsState&)> stateHolds;
        std::function<bool(const PersistenceService&)> storeHolds;
    };
    const Case cases[] = {
        { "deviceName", [](auto& n) { return n.setDeviceName(QStringLiteral("Office")); },
            [](const auto& s) { return s.deviceName == QLatin1String("Office"); },
            [](const auto& p) { return p.readDeviceName() == QLatin1String("Office"); } },
        { "port", [](auto& n) { return n.setPort(5000); }, [](const auto& s) { return s.port == 5000; },
            [](const auto& p) { return p.readPort() == 5000; } },
        { "multicastGroup", [](auto& n) { return n.setMulticastGroup(QStringLiteral("239.1.2.3")); },
            [](const auto& s) { return s.multicastGroup == QLatin1String("239.1.2.3"); },
            [](const auto& p) { return p.readMulticastGroup() == QLatin1String("239.1.2.3"); } },
        { "scanIpRange", [](auto& n) { return n.setScanIpRange(QStringLiteral("10.0.0.0/24")); },
            [](const auto& s) { return s.scanIpRange == QStringLiteral("10.0.0.0/24"); },
            [](const auto& p) { return p.readScanIpRange() == QStringLiteral("10.0.0.0/24"); } },
        { "themeMode", [](auto& n) { return n.setThemeMode(ThemePreference::light); },
            [](const auto& s) { return s.themeMode == ThemePreference::light; },
            [](const auto& p) { return p.readThemeMode() == ThemePreference::light; } },
        { "primaryColor", [](auto& n) { return n.setPrimaryColor(ArgbColor { 0xFF112233 }); },
            [](const auto& s) { return s.primaryColor == ArgbColor { 0xFF112233 }; },
            [](const auto& p) { return p.readPrimaryColor() == ArgbColor { 0xFF112233 }; } },
        { "historyDepth", [](auto& n) { return n.setHistoryDepth(1000); },
            [](const auto& s) { return s.historyDepth == 1000; },
            [](const auto& p) { return p.readHistoryDepth() == 1000; } },
        { "hideDeviceTypes",
            [](auto& n) {
                // The list is stored as a mask: android is 1 and mac is 4, which makes the 5
                // expected below.
                return n.setHideDeviceTypes({ DeviceType::android, DeviceType::mac });
            },
            [](const auto& s) { return s.hideDeviceTypes == 5; },
            [](const auto& p) { return p.readHideDeviceTypes() == 5; } },
        { "closeToTray", [](auto& n) { return n.setCloseToTray(false); },
            [](const auto& s) { return !s.closeToTray; },
            [](const auto& p) { return !p.readCloseToTray(); } },
        { "showHiddenFiles", [](auto& n) { return n.setShowHiddenFiles(true); },
            [](const auto& s) { return s.showHiddenFiles; },
            [](const auto& p) { return p.readShowHiddenFiles(); } },
        { "sharedRoots", [](auto& n) { return n.setSharedRoots({ kPhotos }); },
            [](const auto& s) { return s.sharedRoots == QList { kPhotos }; },
            [](const auto& p) { return p.readSharedRoots() == QList { kPhotos }; } },
    };
    // The rows share one notifier and one store, so changes pile up from row to row. That works
    // because no two rows touch the same setting.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, needed at the end of the loop body to show that the value was not already in
        // place before the call.
        const SettingsState before = settings().state();
        int notifications = 0;
        bool storedWhenNotified = false;
        QObject context;
        // Asks the store during the notification itself. If the state were replaced before the
        // write, storeHolds would still be false at this point and storedWhenNotified would stay
        // so.
        settings().watch(&context, [&](const SettingsState&) {
            ++notifications;
            storedWhenNotified = c.storeHolds(*persistence);
        });
        ASSERT_FALSE(failureOf(c.set(settings())));
        EXPECT_EQ(notifications, 1);
        EXPECT_TRUE(storedWhenNotified);
        EXPECT_TRUE(c.stateHolds(settings().state()));
        // Opens the file anew, so the value must have been written out and not just be held by the
        // running store.
        EXPECT_TRUE(c.storeHolds(PersistenceService(PreferencesStore::open(store().filePath()))));
        // Guards the row itself: a setter given the value already in force would pass the other
        // checks without doing anything.
        EXPECT_FALSE(c.stateHolds(before));
    }
}

TEST_F(SettingsNotifierTest, AFailedStoreWriteLeavesTheStateAndReachesTheCaller)
{
    // Taken before the file is broken, and kept as a copy to compare with the state after the
    // refused write.
    const SettingsState before = settings().state();
    int notifications = 0;
    QObject context;
    settings().watch(&context, [&](const SettingsState&) { ++notifications; });
    breakTheFile();
    const std::exception_ptr failure = failureOf(settings().setGridView(true));
    ASSERT_TRUE(failure);
    // The error that reaches the caller has to name the file that could not be written.
    EXPECT_TRUE(failureText(failure).contains(QStringLiteral("preferences.json")));
    // The state and the silence of the watcher are checked separately, since a notification with
    // an unchanged state would be wrong too.
    EXPECT_EQ(settings().state(), before);
    EXPECT_EQ(notifications, 0);
}

// A language switch that takes a while, as loading a language's tables does.
QCoro::Task<void> slowLanguageSwitch(PreferencesStore store, std::optional<AppLocale> locale)
{
    QTimer timer;
    timer.setSingleShot(true);
    // The timer must be running before it is awaited, as the wait ends with its timeout. The 30
    // milliseconds leave room for another setter to complete in between.
    timer.start(30);
    co_await timer;
    if (locale) {
        co_await store.writeString(QStringLiteral("locale"), localeTag(*locale));
    } else {
        // No choice is stored as a missing key, not as an empty value.
        co_await store.remove(QStringLiteral("locale"));
    }
}

// After a reset the file stays empty for the next start, while every change applies for the
// rest of the run: the setters complete, the state and its watchers follow.
TEST_F(SettingsNotifierTest, AfterAResetEveryChangeAppliesInMemoryAndNoneReachesTheFile)
{
    // Puts a value in the file before the reset, so that the reset has something to clear.
    ASSERT_FALSE(failureOf(settings().setDeviceName(QStringLiteral("Office"))));
    ASSERT_FALSE(failureOf(persistence->resetAllData()));
    int notifications = 0;
    QObject context;
    settings().watch(&context, [&](const SettingsState&) { ++notifications; });

    EXPECT_FALSE(failureOf(settings().setDeviceName(QStringLiteral("Studio"))));
    EXPECT_FALSE(failureOf(settings().setBlockUnpaired(true)));
    // The multicast port is already unset, yet this call counts among the six notifications below:
    // a plain watcher hears of a completed setter even when the value stays the same.
    EXPECT_FALSE(failureOf(settings().setMulticastPort(std::nullopt)));
    EXPECT_FALSE(failureOf(settings().setHideDeviceTypes({ DeviceType::mac })));
    EXPECT_FALSE(failureOf(settings().changeSharedRoots(
        [](const QList<SharedRoot>&) { return std::optional(QList { kPhotos }); })));
    // Applies the choice through the same store after the reset, so the locale's own write must
    // complete without an error too.
    const LocaleChoiceApplier apply
        = [this](std::optional<AppLocale> locale) { return slowLanguageSwitch(store(), locale); };
    EXPECT_FALSE(failureOf(settings().setLocale(AppLocale::de, apply)));
    // One for each of the six calls above: name, blocking, multicast port, hidden types, shared
    // roots and locale.
    EXPECT_EQ(notifications, 6);
    const SettingsState& now = settings().state();
    EXPECT_EQ(now.deviceName, QStringLiteral("Studio"));
    EXPECT_TRUE(now.blockUnpaired);
    EXPECT_EQ(now.hideDeviceTypes, 4);
    EXPECT_EQ(now.sharedRoots, QList { kPhotos });
    EXPECT_EQ(now.locale, AppLocale::de);

    // A failure of the change itself is still one.
    const LocaleChoiceApplier failing = [](std::optional<AppLocale>) -> QCoro::Task<void> {
        throw std::runtime_error("tables could not be loaded");
        // Not reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call directly instead of ending up in the returned task.
        co_return;
    };
    EXPECT_TRUE(failureOf(settings().setLocale(AppLocale::fr, failing)));
    // The failed choice of fr leaves the earlier de in place.
    EXPECT_EQ(settings().state().locale, AppLocale::de);

    // Pending writes are finished before the file is opened again, so that a change which did slip
    // through would show in the comparison.
    ASSERT_FALSE(failureOf(store().finishWrites()));
    const SettingsNotifier restarted(
        std::make_shared<PersistenceService>(PreferencesStore::open(store().filePath())));
    // The default state means that neither "Office" from before the reset nor one of the later
    // changes is in the file.
    EXPECT_EQ(restarted.state(), SettingsState {});
}

TEST_F(SettingsNotifierTest, PortsOutsideTheirRangeAreCorrectedBeforeStoring)
{
    // Pairs of given and kept port. 0 and 70000 lie outside 1 to 65535 and fall back to the
    // default 41288, while both ends of the range are kept.
    const std::pair<int, int> ports[] = { { 0, 41288 }, { 70000, 41288 }, { 65535, 65535 }, { 1, 1 } };
    for (const auto& [given, kept] : ports) {
        ASSERT_FALSE(failureOf(settings().setPort(given)));
        EXPECT_EQ(settings().state().port, kept) << given;
        // The store must hold the corrected number, not the given one; otherwise the state would
        // differ after a restart.
        EXPECT_EQ(store().readInt(QStringLiteral("port")), kept) << given;
    }
    ASSERT_FALSE(failureOf(settings().setMulticastPort(5001)));
    EXPECT_EQ(settings().state().multicastPort, 5001);
    // The multicast port has no default number to fall back to, so 0 and 65536 clear it just as an
    // empty optional does.
    for (const std::optional<int> cleared :
        { std::optional<int>(0), std::optional<int>(65536), std::optional<int>() }) {
        // Set again in each round, so that the clearing call has a stored value to remove.
        ASSERT_FALSE(failureOf(settings().setMulticastPort(5001)));
        ASSERT_FALSE(failureOf(settings().setMulticastPort(cleared)));
        EXPECT_EQ(settings().state().multicastPort, std::nullopt);
        // Looks for the key itself: a cleared port is removed from the store rather than written
        // as some special number.
        EXPECT_FALSE(store().contains(QStringLiteral("multicast_port")));
    }
}

TEST_F(SettingsNotifierTest, ClearedOptionalSettingsStayClearedAfterARestart)
{
    // Written past the notifier before its first use, so this colour is loaded from the store,
    // while the scan range is set through the notifier. Both must be clearable.
    ASSERT_FALSE(failureOf(persistence->writePrimaryColor(kDefaultPrimaryColor)));
    ASSERT_FALSE(failureOf(settings().setScanIpRange(QStringLiteral("10.0.0.0/24"))));
    ASSERT_FALSE(failureOf(settings().setPrimaryColor(std::nullopt)));
    ASSERT_FALSE(failureOf(settings().setScanIpRange(std::nullopt)));
    EXPECT_EQ(settings().state().primaryColor, std::nullopt);
    EXPECT_EQ(settings().state().scanIpRange, std::nullopt);

    // A second notifier on the reopened file stands for the next start. A key left behind would
    // bring the old value back here.
    SettingsNotifier restarted(
        std::make_shared<PersistenceService>(PreferencesStore::open(store().filePath())));
    EXPECT_EQ(restarted.state().primaryColor, std::nullopt);
    EXPECT_EQ(restarted.state().scanIpRange, std::nullopt);
}

TEST_F(SettingsNotifierTest, HiddenDeviceTypesBecomeABitMask)
{
    // The bits are android 1, mac 4 and windows 8, and thisDevice and unknown together make 96.
    // Naming windows twice still gives 8, not 16, so the bits are combined and not added up. An
    // empty list gives 0.
    const std::pair<QList<DeviceType>, qint64> cases[] = { { { DeviceType::android, DeviceType::mac }, 5 },
        { {}, 0 }, { { DeviceType::windows, DeviceType::windows }, 8 },
        { { DeviceType::thisDevice, DeviceType::unknown }, 96 } };
    for (const auto& [types, mask] : cases) {
        ASSERT_FALSE(failureOf(settings().setHideDeviceTypes(types)));
        EXPECT_EQ(settings().state().hideDeviceTypes, mask);
        EXPECT_EQ(store().readInt(QStringLiteral("hide_device_types")), mask);
    }
}

TEST_F(SettingsNotifierTest, AHiddenTypeFlipChangesOnlyItsBitOfTheMaskAsItStandsThen)
{
    // The starting mask is 1, android alone.
    ASSERT_FALSE(failureOf(settings().setHideDeviceTypes({ DeviceType::android })));
    {
        // A flip waits behind another change of the mask that is still being written.
        testing::HeldFileWrites held;
        // The three calls are made before the first is stored. Taken in order, the mask goes from
        // 1 to 5, then 13 with windows added, then 12 with android removed. Flips worked out from
        // the mask at the time of the call would start from 1 instead and lose mac.
        QCoro::Task<void> first = settings().setHideDeviceTypes({ DeviceType::android, DeviceType::mac });
        QCoro::Task<void> flip = settings().toggleHideDeviceType(DeviceType::windows);
        QCoro::Task<void> flipBack = settings().toggleHideDeviceType(DeviceType::android);
        // The tasks are waited for after the release, because until then their writes are held
        // back.
        held.release();
        EXPECT_FALSE(failureOf(std::move(first)));
        EXPECT_FALSE(failureOf(std::move(flip)));
        EXPECT_FALSE(failureOf(std::move(flipBack)));
    }
    // mac 4 plus windows 8, so 12.
    const qint64 expected = deviceTypeMask({ DeviceType::mac, DeviceType::windows });
    EXPECT_EQ(settings().state().hideDeviceTypes, expected);
    EXPECT_EQ(
        PreferencesStore::open(store().filePath()).readInt(QStringLiteral("hide_device_types")), expected);
}

TEST_F(SettingsNotifierTest, SetLocaleReplacesTheLocaleOnceTheChoiceIsApplied)
{
    const LocaleChoiceApplier apply
        = [this](std::optional<AppLocale> locale) { return slowLanguageSwitch(store(), locale); };
    // The task is started here and waited for further down. In between it sits in the timer of
    // slowLanguageSwitch, and the state must still show no locale.
    QCoro::Task<void> choosing = settings().setLocale(AppLocale::de, apply);
    EXPECT_EQ(settings().state().locale, std::nullopt);
    // A setter of another field that completes meanwhile is kept by the later replacement.
    ASSERT_FALSE(failureOf(settings().setGridView(true)));
    ASSERT_FALSE(failureOf(std::move(choosing)));
    EXPECT_EQ(settings().state().locale, AppLocale::de);
    // Would be false if setLocale had put back a copy of the state taken when it started, before
    // gridView was set.
    EXPECT_TRUE(settings().state().gridView);
    EXPECT_EQ(persistence->readLocale(), AppLocale::de);

    // Returning to no choice goes through the same applier, whose other branch removes the key.
    ASSERT_FALSE(failureOf(settings().setLocale(std::nullopt, apply)));
    EXPECT_EQ(settings().state().locale, std::nullopt);
    EXPECT_FALSE(store().contains(QStringLiteral("locale")));

    // Starts from an unset locale, so the check below shows that a failed choice does not leave fr
    // behind in the state.
    const LocaleChoiceApplier failing = [](std::optional<AppLocale>) -> QCoro::Task<void> {
        throw std::runtime_error("tables could not be loaded");
        co_return;
    };
    EXPECT_TRUE(failureOf(settings().setLocale(AppLocale::fr, failing)));
    EXPECT_EQ(settings().state().locale, std::nullopt);
}

TEST_F(SettingsNotifierTest, APartWatcherHearsOnlyChangesOfItsPart)
{
    QObject context;
    QList<bool> gridViews;
    // The first function picks the part and the second receives it when it has changed. Recording
    // the values rather than a count also shows which changes were heard.
    settings().watchPart(
        &context, [](const SettingsState& s) { return s.gridView; },
        [&](bool gridView) { gridViews.append(gridView); });
    QList<std::pair<ThemePreference, std::optional<ArgbColor>>> themes;
    settings().watchPart(
        &context,
        [](const SettingsState& s) {
            // Two fields joined into one part: a change of either makes the pair differ.
            return std::pair { s.themeMode, s.primaryColor };
        },
        [&](const auto& theme) { themes.append(theme); });

    // Of the five calls, the port touches neither part and the second true repeats the value in
    // force. That leaves true and false for the first watcher and the colour alone for the second.
    ASSERT_FALSE(failureOf(settings().setPort(5000)));
    ASSERT_FALSE(failureOf(settings().setGridView(true)));
    ASSERT_FALSE(failureOf(settings().setGridView(true)));
    ASSERT_FALSE(failureOf(settings().setPrimaryColor(ArgbColor { 0xFF000000 })));
    ASSERT_FALSE(failureOf(settings().setGridView(false)));
    EXPECT_EQ(gridViews, (QList { true, false }));
    ASSERT_EQ(themes.size(), 1);
    EXPECT_EQ(themes.first().second, ArgbColor { 0xFF000000 });
}

TEST_F(SettingsNotifierTest, SharedRootsAreStoredAndReplacedAsAWholeList)
{
    ASSERT_FALSE(failureOf(settings().setSharedRoots({ kPhotos, kMusic })));
    // The id stays r1, and the id is what the replacement goes by. The changed root keeps its
    // place ahead of kMusic.
    const SharedRoot moved = kPhotos.with(&SharedRoot::localPath, QStringLiteral("/mnt/Photos"));
    ASSERT_FALSE(failureOf(settings().replaceSharedRoot(moved)));
    EXPECT_EQ(settings().state().sharedRoots, (QList { moved, kMusic }));
    EXPECT_EQ(persistence->readSharedRoots(), (QList { moved, kMusic }));

    // Unknown ids change nothing and write nothing.
    int notifications = 0;
    QObject context;
    settings().watch(&context, [&](const SettingsState&) { ++notifications; });
    // With the file broken a write would fail, so the two calls below can succeed only if they do
    // not try one.
    breakTheFile();
    EXPECT_FALSE(failureOf(settings().removeSharedRoot(QStringLiteral("gone"))));
    EXPECT_FALSE(
        failureOf(settings().replaceSharedRoot(kPhotos.with(&SharedRoot::id, QStringLiteral("gone")))));
    EXPECT_EQ(notifications, 0);
    // Takes the folder away again, so that the removal that follows can be written.
    QDir(store().filePath()).removeRecursively();

    ASSERT_FALSE(failureOf(settings().removeSharedRoot(kPhotos.id)));
    EXPECT_EQ(settings().state().sharedRoots, QList { kMusic });
    EXPECT_EQ(
        PersistenceService(PreferencesStore::open(store().filePath())).readSharedRoots(), QList { kMusic });
}

TEST_F(SettingsNotifierTest, SharedRootsThisVersionCannotReadOrReadsInPartAreKeptAtEveryWrite)
{
    // A root of a newer version (a member this one does not know, numbers it would write
    // otherwise), and roots that do not decode: no JSON, a required member missing.
    const QString newer
        = QStringLiteral(
              R"({"id":"n1","displayName":"Films","localPath":"/home/a/Films","createdAt":"2025-03-01T09:30:00.000Z",)"
              R"("macBookmark":"Ym9vaw==","quota":)")
        + QString::fromUtf8(testing::objectOfRewrittenNumbers()) + QStringLiteral(R"(,"weight":1.50})");
    // The first is not JSON at all. The second lacks members such as displayName, and its 1e400 is
    // beyond the range of a double, so its text has to be kept as it is.
    const QStringList undecodable
        = { QStringLiteral("{not json"), QStringLiteral(R"({"id":"c","future":1e400})") };
    const QString photos = QString::fromUtf8(toJsonText(kPhotos));
    // Written as raw strings, because the typed write takes SharedRoot values and could not
    // produce such entries.
    ASSERT_FALSE(failureOf(store().writeStringList(
        QStringLiteral("shared_roots_v1"), QStringList { photos, newer } + undecodable)));
    // Reads the raw strings too: decoded roots would show neither the kept members nor the entries
    // that do not decode.
    const auto storedTexts = [this] {
        return store().readStringList(QStringLiteral("shared_roots_v1")).value_or(QStringList());
    };
    // Four entries are stored, but the state lists the two that decode. The others exist only in
    // the store, so a write made from the state alone would drop them.
    ASSERT_EQ(settings().state().sharedRoots.size(), 2);
    const SharedRoot films = settings().state().sharedRoots[1];
    EXPECT_EQ(films.displayName, QStringLiteral("Films"));

    // An add, a removal and a reselect each keep the roots that do not decode after the list,
    // and the newer root as it was read, or with only this version's change on it.
    ASSERT_FALSE(failureOf(settings().setSharedRoots({ kPhotos, films, kMusic })));
    EXPECT_EQ(
        storedTexts(), (QStringList { photos, newer, QString::fromUtf8(toJsonText(kMusic)) } + undecodable));
    // Removing kPhotos moves the newer root to the front, and its text must follow it unchanged,
    // so the kept text cannot depend on the position in the list.
    ASSERT_FALSE(failureOf(settings().removeSharedRoot(kPhotos.id)));
    EXPECT_EQ(storedTexts(), (QStringList { newer, QString::fromUtf8(toJsonText(kMusic)) } + undecodable));
    const SharedRoot moved = films.with(&SharedRoot::localPath, QStringLiteral("/mnt/Films"));
    ASSERT_FALSE(failureOf(settings().replaceSharedRoot(moved)));
    // Just the path differs from the text first stored; quota and weight stay as written.
    EXPECT_EQ(storedTexts(),
        (QStringList { QString(newer).replace(QStringLiteral("/home/a/Films"), QStringLiteral("/mnt/Films")),
             QString::fromUtf8(toJsonText(kMusic)) }
            + undecodable));
    EXPECT_EQ(PersistenceService(PreferencesStore::open(store().filePath())).readSharedRoots(),
        (QList { moved, kMusic }));
}

TEST_F(SettingsNotifierTest, OverlappingChangesBothReachTheStateAndTheFileInEitherOrder)
{
    // Same id as kMusic with a new path, so replacing it and removing kPhotos leaves a list of
    // just this root.
    const SharedRoot moved = kMusic.with(&SharedRoot::localPath, QStringLiteral("/mnt/Music"));
    using Change = std::function<QCoro::Task<void>(SettingsNotifier&)>;
    // Each row names two changes and the one state they must end in, whichever is called first.
    // For the two removals, working from the list at the time of the call would write kMusic alone
    // and then kPhotos alone, and one removed root would come back.
    const struct {
        const char* name;
        Change first, second;
        SettingsState expected;
    } cases[] = {
        { "two settings", [](SettingsNotifier& s) { return s.setDeviceName(QStringLiteral("Office")); },
            [](SettingsNotifier& s) { return s.setGridView(true); },
            SettingsState {}
                .with(&SettingsState::deviceName, QStringLiteral("Office"))
                .with(&SettingsState::gridView, true)
                .with(&SettingsState::sharedRoots, QList { kPhotos, kMusic }) },
        { "a root removed while another is replaced",
            [](SettingsNotifier& s) { return s.removeSharedRoot(kPhotos.id); },
            [moved](SettingsNotifier& s) { return s.replaceSharedRoot(moved); },
            SettingsState {}.with(&SettingsState::sharedRoots, QList { moved }) },
        { "two roots removed", [](SettingsNotifier& s) { return s.removeSharedRoot(kPhotos.id); },
            [](SettingsNotifier& s) { return s.removeSharedRoot(kMusic.id); }, SettingsState {} },
        { "a root added while a setting changes",
            [](SettingsNotifier& s) {
                // The function receives the roots as they stand and returns the new list, so the
                // added root joins the stored two instead of replacing them.
                return s.changeSharedRoots([](QList<SharedRoot> roots) -> std::optional<QList<SharedRoot>> {
                    roots.append(kPhotos.with(&SharedRoot::id, QStringLiteral("r3")));
                    return roots;
                });
            },
            [](SettingsNotifier& s) { return s.setPort(5000); },
            SettingsState {}
                .with(&SettingsState::port, 5000)
                .with(&SettingsState::sharedRoots,
                    QList { kPhotos, kMusic, kPhotos.with(&SharedRoot::id, QStringLiteral("r3")) }) },
    };
    for (const auto& c : cases) {
        for (const bool swapped : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (swapped ? ", the other way round" : ""));
            // A store and notifier of its own for each order, since the second run must start from
            // the same two roots as the first.
            auto own = std::make_shared<PersistenceService>(freshStore());
            ASSERT_FALSE(failureOf(own->writeSharedRoots({ kPhotos, kMusic })));
            SettingsNotifier notifier(own);
            // Held from before the first call, so that the second call is made while the first is
            // still unfinished.
            testing::HeldFileWrites held;
            QCoro::Task<void> first = (swapped ? c.second : c.first)(notifier);
            QCoro::Task<void> second = (swapped ? c.first : c.second)(notifier);
            held.release();
            EXPECT_FALSE(failureOf(std::move(first)));
            EXPECT_FALSE(failureOf(std::move(second)));
            EXPECT_EQ(notifier.state(), c.expected);
            // The file is loaded as a whole state and must match too, as the last write could
            // otherwise have carried an older value of the other change.
            EXPECT_EQ(loadSettingsState(PersistenceService(PreferencesStore::open(own->store().filePath()))),
                c.expected);
        }
    }
}

TEST_F(SettingsNotifierTest, ARefusedValueDoesNotReachTheFileWithALaterWrite)
{
    const QString file = store().filePath();
    breakTheFile();
    // The refused value must not linger in the store's memory, where the next successful write
    // would take it along.
    ASSERT_TRUE(failureOf(settings().setGridView(true)));
    // Clears the path so that the next write succeeds.
    QDir(file).removeRecursively();
    ASSERT_FALSE(failureOf(settings().setDeviceName(QStringLiteral("Office"))));
    const SettingsState onDisk = loadSettingsState(PersistenceService(PreferencesStore::open(file)));
    EXPECT_FALSE(onDisk.gridView);
    EXPECT_EQ(onDisk.deviceName, QStringLiteral("Office"));
    // The file and the running state have to agree after the failure, with the new name in both
    // and the grid view in neither.
    EXPECT_EQ(onDisk, settings().state());
}

TEST(SettingsRecords, SharedRootPrintsItsOwnFormOnlyByItself)
{
    // By itself a root prints under its display name and leaves out the id and the bookmark.
    // Inside the settings it prints with its type name and its full list of fields, as the next
    // check shows.
    EXPECT_EQ(toText(kPhotos),
        QStringLiteral("Photos(localPath: /home/a/Photos, createdAt: 2025-03-01 09:30:00.000Z)"));
    const SettingsState state = SettingsState {}.with(&SettingsState::sharedRoots, QList { kMusic });
    EXPECT_TRUE(toText(state).contains(
        QStringLiteral("sharedRoots: (SharedRoot(id: r2, displayName: Music, localPath: /home/a/Music, "
                       "createdAt: 2025-03-02 08:00:00.000Z, macBookmark: null))")));
    EXPECT_EQ(fromMap<SettingsState>(toMap(state)), state);
    // Sets optional fields of three kinds, a colour, an enum and a number, to take them through
    // JSON text and back.
    const SettingsState full = state.with(&SettingsState::primaryColor, kDefaultPrimaryColor)
                                   .with(&SettingsState::locale, AppLocale::zhHans)
                                   .with(&SettingsState::multicastPort, 5001);
    EXPECT_EQ(fromJsonText<SettingsState>(toJsonText(full)), full);
    // A copy that replaces one field keeps the optional ones, set or not.
    EXPECT_EQ(full.with(&SettingsState::gridView, true).primaryColor, kDefaultPrimaryColor);
    // The counterpart with an unset optional: copying must not give it a value.
    EXPECT_EQ(state.with(&SettingsState::gridView, true).scanIpRange, std::nullopt);
}

} // namespace
} // namespace wendaro
