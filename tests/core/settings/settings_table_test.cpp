/*
 * Checks the settings layer from one table: the rows built by cases() drive most of the tests in
 * both directions. Going in, a raw value is written straight to the preferences store and
 * loadSettingsState has to turn it into the expected state. Going out, a SettingsNotifier setter
 * runs and the file is opened again to see what was really stored. Each row gets a store of its
 * own, so no setting of one row can show up in the expected state of the next.
 */
#include "core/persistence/store_test_support.h"
#include "core/settings/settings_notifier.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using testing::CapturedLog;
using testing::failureOf;
using testing::freshStore;

// The time is fixed and in UTC, so the JSON text in the shared_roots_v1 row comes out the same on
// every call of cases(), whatever the clock or time zone of the machine.
const SharedRoot kPhotos { QStringLiteral("r1"), QStringLiteral("Photos"), QStringLiteral("/home/a/Photos"),
    QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC), std::nullopt };

// Writes past the notifier, straight through the typed writer that fits the held value. That lets
// the tests store values of a wrong kind or range, which a setter would not write.
QCoro::Task<void> storeRaw(PreferencesStore& store, const QString& key, const PreferenceValue& value)
{
    return std::visit(
        [&](const auto& held) -> QCoro::Task<void> {
            using T = std::decay_t<decltype(held)>;
            // The branch has to be chosen at compile time: held has one concrete type in each
            // instantiation, and the writers for the other kinds need not accept it.
            if constexpr (std::is_same_v<T, bool>) {
                return store.writeBool(key, held);
            } else if constexpr (std::is_same_v<T, qint64>) {
                return store.writeInt(key, held);
            } else if constexpr (std::is_same_v<T, double>) {
                return store.writeDouble(key, held);
            } else if constexpr (std::is_same_v<T, QString>) {
                return store.writeString(key, held);
            } else {
                // Whatever kind is not named above ends here, so a kind added to PreferenceValue
                // needs a branch of its own unless it converts to a string list.
                return store.writeStringList(key, held);
            }
        },
        value);
}

// Finds the kind of a stored value by trying the typed readers in turn; the first one that does
// not throw decides, even if it answers nothing. For a port of 5000, readBool throws and readInt
// then returns 5000. No row stores a double, so there is no reader for one in the list.
std::optional<PreferenceValue> storedRaw(const PreferencesStore& store, const QString& key)
{
    // The plus sign turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and the braced list needs one common type to loop over.
    for (const auto& read :
        { +[](const PreferencesStore&s, const QString&k) -> std::optional<PreferenceValue> {
             return s.readBool(k);
         },
            +[](const PreferencesStore&s, const QString&k) -> std::optional<PreferenceValue> {
                return s.readInt(k);
            },
            +[](const PreferencesStore&s, const QString&k) -> std::optional<PreferenceValue> {
                return s.readString(k);
            },
            +[](const PreferencesStore&s, const QString&k) -> std::optional<PreferenceValue> {
                return s.readStringList(k);
            } }) {
        try {
            return read(store, key);
        } catch (const PreferenceTypeError&) {
        }
    }
    return std::nullopt;
}

// One row per setting: its stored key and a value in its stored form, the state that value
// reads as, the setter that stores it, and (where the setting has a range) a stored value
// outside it.
struct Case {
    const char* key;
    PreferenceValue stored;
    // The whole state, not just the one field, so a key that also changes some other setting makes
    // the comparison fail.
    SettingsState reads;
    // Gets the store besides the notifier because the locale row has to do the write itself.
    std::function<QCoro::Task<void>(SettingsNotifier&, PreferencesStore&)> set;
    // Empty for settings without a limit. The port rows try both ends, 70000 above the highest
    // port 65535 and 0 below the lowest accepted one, while theme_mode and locale use text that
    // names no value.
    std::optional<PreferenceValue> outOfRange = std::nullopt;
};

// A row should use a value other than the default: with the default, the reading test would pass
// even if the key were never looked at.
QList<Case> cases()
{
    const SettingsState d;
    using S = SettingsState;
    // Captured by copy in the alias row, because the rows outlive this function and a reference to
    // the local would dangle when the setter runs.
    const QString office = QStringLiteral("Office");
    return {
        { "alias", office, d.with(&S::deviceName, office),
            [=](auto& n, auto&) { return n.setDeviceName(office); } },
        { "port", qint64(5000), d.with(&S::port, 5000), [](auto& n, auto&) { return n.setPort(5000); },
            qint64(70000) },
        { "multicast_scan", false, d.with(&S::multicastScan, false),
            [](auto& n, auto&) { return n.setMulticastScan(false); } },
        { "mdns_scan", false, d.with(&S::mdnsScan, false),
            [](auto& n, auto&) { return n.setMdnsScan(false); } },
        { "multicast_group", QStringLiteral("239.1.2.3"),
            d.with(&S::multicastGroup, QStringLiteral("239.1.2.3")),
            [](auto& n, auto&) { return n.setMulticastGroup(QStringLiteral("239.1.2.3")); } },
        { "multicast_port", qint64(5001), d.with(&S::multicastPort, 5001),
            [](auto& n, auto&) { return n.setMulticastPort(5001); }, qint64(0) },
        { "full_net_scan", false, d.with(&S::fullNetScan, false),
            [](auto& n, auto&) { return n.setFullNetScan(false); } },
        { "scan_ip_range", QStringLiteral("10.0.0.0/24"),
            d.with(&S::scanIpRange, QStringLiteral("10.0.0.0/24")),
            [](auto& n, auto&) { return n.setScanIpRange(QStringLiteral("10.0.0.0/24")); } },
        { "theme_mode", QStringLiteral("dark"), d.with(&S::themeMode, ThemePreference::dark),
            [](auto& n, auto&) { return n.setThemeMode(ThemePreference::dark); }, QStringLiteral("Dark") },
        { "primary_color", qint64(0xFF112233), d.with(&S::primaryColor, ArgbColor { 0xFF112233 }),
            [](auto& n, auto&) { return n.setPrimaryColor(ArgbColor { 0xFF112233 }); } },
        { "locale", QStringLiteral("zh-Hant"), d.with(&S::locale, AppLocale::zhHant),
            // The language switch owns the write; the setter only waits for it.
            [](auto& n, auto& store) {
                // The callback ignores the locale it is handed and writes the stored spelling,
                // which has a hyphen, unlike the enum name used below as the unknown value. It
                // holds the store by reference, so the store must outlive the awaited task.
                return n.setLocale(AppLocale::zhHant, [&store](std::optional<AppLocale>) {
                    return store.writeString(QStringLiteral("locale"), QStringLiteral("zh-Hant"));
                });
            },
            QStringLiteral("zhHant") },
        { "autostart", true, d.with(&S::autostart, true),
            [](auto& n, auto&) { return n.setAutostart(true); } },
        { "close_to_tray", false, d.with(&S::closeToTray, false),
            [](auto& n, auto&) { return n.setCloseToTray(false); } },
        { "history_depth", qint64(1000), d.with(&S::historyDepth, qint64(1000)),
            [](auto& n, auto&) { return n.setHistoryDepth(1000); } },
        { "save_history", false, d.with(&S::saveHistory, false),
            [](auto& n, auto&) { return n.setSaveHistory(false); } },
        { "block_unpaired", true, d.with(&S::blockUnpaired, true),
            [](auto& n, auto&) { return n.setBlockUnpaired(true); } },
        { "hide_unpaired", true, d.with(&S::hideUnpaired, true),
            [](auto& n, auto&) { return n.setHideUnpaired(true); } },
        { "hide_device_types", qint64(5), d.with(&S::hideDeviceTypes, qint64(5)),
            [](auto& n, auto&) {
                // The setter takes a list of device types, while the state and the store hold them
                // combined in one integer, here 5.
                return n.setHideDeviceTypes({ DeviceType::android, DeviceType::mac });
            } },
        { "shared_roots_v1", QStringList { QString::fromUtf8(toJsonText(kPhotos)) },
            d.with(&S::sharedRoots, QList { kPhotos }),
            [](auto& n, auto&) { return n.setSharedRoots({ kPhotos }); } },
        { "grid_view", true, d.with(&S::gridView, true), [](auto& n, auto&) { return n.setGridView(true); } },
        { "open_files_with_single_click", false, d.with(&S::openFilesWithSingleClick, false),
            [](auto& n, auto&) { return n.setOpenFilesWithSingleClick(false); } },
        { "confirm_file_browser_close", false, d.with(&S::confirmFileBrowserClose, false),
            [](auto& n, auto&) { return n.setConfirmFileBrowserClose(false); } },
        { "default_allow_write", false, d.with(&S::defaultAllowWrite, false),
            [](auto& n, auto&) { return n.setDefaultAllowWrite(false); } },
        { "use_trash_for_deletes", false, d.with(&S::useTrashForDeletes, false),
            [](auto& n, auto&) { return n.setUseTrashForDeletes(false); } },
        { "show_hidden_files", true, d.with(&S::showHiddenFiles, true),
            [](auto& n, auto&) { return n.setShowHiddenFiles(true); } },
    };
}

// A value of another kind than the setting's own.
PreferenceValue otherKind(const PreferenceValue& value)
{
    // A bool needs text as its counterpart, since another bool would still be of the right kind;
    // everything else can become true. So false turns into "yes" and 5000 turns into true.
    return std::holds_alternative<bool>(value) ? PreferenceValue(QStringLiteral("yes"))
                                               : PreferenceValue(true);
}

TEST(SettingsTable, EverySettingHasARow)
{
    // A field added to SettingsState::fields() without a row fails here. Only the numbers are
    // compared, so each row must have a key of its own.
    EXPECT_EQ(cases().size(), qsizetype(std::tuple_size_v<decltype(SettingsState::fields())>));
}

TEST(SettingsTable, EachKeyReadsItsStoredFormAsTheSettingsValue)
{
    for (const Case& c : cases()) {
        // Adds the key to failure messages, which would otherwise not tell which turn of the loop
        // failed.
        SCOPED_TRACE(c.key);
        PersistenceService persistence(freshStore());
        // failureOf yields a null exception pointer on success. ASSERT leaves the whole test, so
        // the later rows do not run after a failed write.
        ASSERT_FALSE(failureOf(storeRaw(persistence.store(), QString::fromLatin1(c.key), c.stored)));
        EXPECT_EQ(loadSettingsState(persistence), c.reads);
    }
}

TEST(SettingsTable, AValueOfAnotherKindReadsAsTheDefaultWithAWarningNamingTheKey)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.key);
        PersistenceService persistence(freshStore());
        ASSERT_FALSE(
            failureOf(storeRaw(persistence.store(), QString::fromLatin1(c.key), otherKind(c.stored))));
        // Created after the write, so the captured text comes from loading alone.
        CapturedLog log;
        EXPECT_EQ(loadSettingsState(persistence), SettingsState {});
        EXPECT_TRUE(log.text().contains(QStringLiteral("Using the default of preference ") + c.key))
            << log.text().toStdString();
    }
}

TEST(SettingsTable, AStoredValueOutsideItsRangeOrNamingNoValueReadsAsTheDefault)
{
    for (const Case& c : cases()) {
        if (!c.outOfRange) {
            continue;
        }
        SCOPED_TRACE(c.key);
        PersistenceService persistence(freshStore());
        ASSERT_FALSE(failureOf(storeRaw(persistence.store(), QString::fromLatin1(c.key), *c.outOfRange)));
        // For theme_mode this means that "Dark" is not accepted for "dark": the names are matched
        // with their case.
        EXPECT_EQ(loadSettingsState(persistence), SettingsState {});
    }
}

TEST(SettingsTable, EachSetterStoresTheStoredFormAndARestartReadsItBack)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.key);
        auto persistence = std::make_shared<PersistenceService>(freshStore());
        SettingsNotifier settings(persistence);
        ASSERT_FALSE(failureOf(c.set(settings, persistence->store())));
        EXPECT_EQ(settings.state(), c.reads);
        // Opening the file again stands for the restart: the answer comes from what was saved, not
        // from values the first store holds in memory.
        const PreferencesStore reopened = PreferencesStore::open(persistence->store().filePath());
        // Comparing variants also compares the kind, so a number saved as text would fail even if
        // it later loaded correctly.
        EXPECT_EQ(storedRaw(reopened, QString::fromLatin1(c.key)), c.stored);
        EXPECT_EQ(loadSettingsState(PersistenceService(reopened)), c.reads);
    }
}

TEST(SettingsTable, SettersStoreTheDefaultInPlaceOfAValueOutsideTheRange)
{
    auto persistence = std::make_shared<PersistenceService>(freshStore());
    SettingsNotifier settings(persistence);
    // Stored first so that there is a key to lose; without it the last check would hold even if
    // the setter for 65536 did nothing.
    ASSERT_FALSE(failureOf(settings.setMulticastPort(5001)));
    ASSERT_FALSE(failureOf(settings.setPort(0)));
    ASSERT_FALSE(failureOf(settings.setMulticastPort(65536)));
    EXPECT_EQ(settings.state(), SettingsState {});
    // The two settings keep their default differently: port is written out as kDefaultPort, while
    // the key of multicast_port is gone and its absence means the default.
    EXPECT_EQ(persistence->store().readInt(QStringLiteral("port")), kDefaultPort);
    EXPECT_FALSE(persistence->store().contains(QStringLiteral("multicast_port")));
}

} // namespace
} // namespace wendaro
