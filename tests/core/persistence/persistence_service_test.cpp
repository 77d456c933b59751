/*
 * Checks the typed settings layer on top of a preferences store: the default each reader gives,
 * the stored values it refuses, and the key and kind each writer produces. The fixture holds a raw
 * store handle and a service built from it, so a test can plant a value below the service and read
 * it above, or the other way round. Where the file itself matters, a test opens a second store
 * from the same path, because the running handle answers from memory. The provider that hands out
 * the service is tested last, without the fixture.
 */
#include "core/persistence/persistence_service.h"
#include "core/persistence/store_test_support.h"

#include <functional>
#include <gtest/gtest.h>

namespace wendaro {
namespace {

using testing::failureOf;
using testing::freshStore;

// googletest builds a new fixture object for each test, so every test here gets its own store from
// freshStore() and none sees another's values.
class PersistenceServiceTest : public ::testing::Test {
protected:
    // Has to stay above service: members are initialised in the order they are declared, and
    // service is built from raw.
    PreferencesStore raw = freshStore();
    // Works on the same values as raw. The tests rely on this when they write through one and read
    // through the other without reopening the file.
    PersistenceService service { raw };

    // An ASSERT in a helper returns from the helper and not from the test, so after a failed write
    // the test runs on and its later checks may fail as well.
    void storeInt(const char* key, qint64 value)
    {
        // failureOf runs the write's task and gives the exception it ended with, or a null pointer
        // on success, which is why success is tested with ASSERT_FALSE.
        ASSERT_FALSE(failureOf(raw.writeInt(QString::fromLatin1(key), value)));
    }
    void storeText(const char* key, const QString& value)
    {
        ASSERT_FALSE(failureOf(raw.writeString(QString::fromLatin1(key), value)));
    }
};

TEST_F(PersistenceServiceTest, AFreshStoreReadsAsTheDefaults)
{
    EXPECT_EQ(service.readDeviceName(), QStringLiteral("My Device"));
    EXPECT_EQ(service.readPort(), 41288);
    EXPECT_EQ(service.readMulticastGroup(), QStringLiteral("224.0.0.192"));
    // Some settings have no default to fall back on. They read as nullopt, which leaves it to the
    // caller to tell "not set" from a value.
    EXPECT_EQ(service.readMulticastPort(), std::nullopt);
    EXPECT_EQ(service.readScanIpRange(), std::nullopt);
    EXPECT_EQ(service.readThemeMode(), ThemePreference::system);
    EXPECT_EQ(service.readPrimaryColor(), std::nullopt);
    EXPECT_EQ(service.readLocale(), std::nullopt);
    EXPECT_EQ(service.readHistoryDepth(), 200);
    EXPECT_EQ(service.readHideDeviceTypes(), 0);
    EXPECT_TRUE(service.readSharedRoots().isEmpty());
    // Matched with expected by position. A failure prints just the index, so "flag 3" means
    // readAutostart, the one early entry that is off by default.
    const bool flags[] = { service.readMulticastScan(), service.readMdnsScan(), service.readFullNetScan(),
        service.readAutostart(), service.readCloseToTray(), service.readSaveHistory(),
        service.readBlockUnpaired(), service.readHideUnpaired(), service.readGridView(),
        service.readOpenFilesWithSingleClick(), service.readConfirmFileBrowserClose(),
        service.readDefaultAllowWrite(), service.readUseTrashForDeletes(), service.readShowHiddenFiles(),
        service.readWelcomeCompleted() };
    const bool expected[]
        = { true, true, true, false, true, true, false, false, false, true, true, true, true, false, false };
    // The bound comes from flags alone, so a reader added there needs its partner at the same
    // place in expected, or the loop reads past the end of that array.
    for (size_t i = 0; i < std::size(flags); ++i) {
        EXPECT_EQ(flags[i], expected[i]) << "flag " << i;
    }

    // The first start's accent colour.
    storeInt("primary_color", 4283327172LL);
    // 4283327172 is 0xFF4E62C4: alpha FF, red 4E, green 62, blue C4. An opaque colour lies above
    // 2147483647, the largest signed 32-bit number, so it needs the 64-bit integer kind.
    EXPECT_EQ(service.readPrimaryColor(), ArgbColor { 0xFF4E62C4 });
}

TEST_F(PersistenceServiceTest, PortsOutsideTheirRangeReadAsTheDefault)
{
    // Pairs of stored and expected value. 0 and 65536 lie just outside the accepted range and give
    // 41288, while 1 and 65535 are its ends and come back as they are.
    const std::pair<qint64, int> ports[]
        = { { 0, 41288 }, { 65536, 41288 }, { -5, 41288 }, { 1, 1 }, { 65535, 65535 } };
    for (const auto& [stored, read] : ports) {
        storeInt("port", stored);
        EXPECT_EQ(service.readPort(), read) << stored;
    }
    // The same range applies here, but a refused value gives nullopt because this port has no
    // default.
    const std::pair<qint64, std::optional<int>> multicastPorts[]
        = { { 70000, std::nullopt }, { 0, std::nullopt }, { 1, 1 }, { 53317, 53317 } };
    for (const auto& [stored, read] : multicastPorts) {
        storeInt("multicast_port", stored);
        EXPECT_EQ(service.readMulticastPort(), read) << stored;
    }
    // Neither depth is replaced by the default of 200, so a small and a large number both come
    // back as stored.
    for (const qint64 depth : { 5, 5000 }) {
        storeInt("history_depth", depth);
        EXPECT_EQ(service.readHistoryDepth(), depth);
    }
}

TEST_F(PersistenceServiceTest, ThemeAndLanguageNamesMatchExactly)
{
    // The comparison is case-sensitive: "Dark" is not "dark" and falls back to system, as the
    // empty text does.
    const std::pair<const char*, ThemePreference> themes[] = { { "dark", ThemePreference::dark },
        { "light", ThemePreference::light }, { "system", ThemePreference::system },
        { "Dark", ThemePreference::system }, { "", ThemePreference::system } };
    for (const auto& [stored, read] : themes) {
        storeText("theme_mode", QString::fromLatin1(stored));
        EXPECT_EQ(service.readThemeMode(), read) << stored;
    }
    // No nearest match is chosen. "zh" names neither of the two Chinese variants, "zh-hant"
    // differs from "zh-Hant" in one letter's case, and both read as nullopt.
    const std::pair<const char*, std::optional<AppLocale>> locales[] = { { "zh-Hant", AppLocale::zhHant },
        { "zh-Hans", AppLocale::zhHans }, { "de", AppLocale::de }, { "zh", std::nullopt },
        { "pt-BR", std::nullopt }, { "DE", std::nullopt }, { "zh-hant", std::nullopt } };
    for (const auto& [stored, read] : locales) {
        storeText("locale", QString::fromLatin1(stored));
        EXPECT_EQ(service.readLocale(), read) << stored;
    }
}

TEST_F(PersistenceServiceTest, AColourIsStoredAsOneArgbInteger)
{
    // The channels are given as alpha, red, green, blue. 128 is 0x80 and 255 is 0xFF, which packs
    // to 0x80FF0000, the integer expected in the store below.
    const ArgbColor halfRed = ArgbColor::fromChannels(128, 255, 0, 0);
    ASSERT_FALSE(failureOf(service.writePrimaryColor(halfRed)));
    EXPECT_EQ(raw.readInt(QStringLiteral("primary_color")), 0x80FF0000LL);
    const std::optional<ArgbColor> read = service.readPrimaryColor();
    ASSERT_TRUE(read);
    // A channel is divided by 255, not 256: full red is exactly 1.0, and 128 gives about 0.502
    // rather than one half.
    EXPECT_DOUBLE_EQ(read->alphaF(), 128.0 / 255.0);
    EXPECT_DOUBLE_EQ(read->redF(), 1.0);
    EXPECT_DOUBLE_EQ(read->greenF(), 0.0);
    EXPECT_DOUBLE_EQ(read->blueF(), 0.0);
    const QColor color = read->toQColor();
    // QColor works in float here, so these two comparisons allow the small rounding difference
    // that EXPECT_FLOAT_EQ accepts.
    EXPECT_FLOAT_EQ(color.alphaF(), 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(color.redF(), 1.0f);
    EXPECT_EQ(color.spec(), QColor::Rgb);
    // The way back has to give the same four bytes. A channel that was cut off instead of rounded
    // could come back one lower.
    EXPECT_EQ(ArgbColor::fromQColor(color), halfRed);
    // The inner parentheses keep the preprocessor from splitting the braced lists at their commas.
    EXPECT_EQ((std::array { read->alpha(), read->red(), read->green(), read->blue() }),
        (std::array { 128, 255, 0, 0 }));
}

TEST_F(PersistenceServiceTest, EachWriteStoresItsKeyWithItsKind)
{
    // One row per writer: the key it should use, the call itself, and the value expected in the
    // file.
    struct Case {
        const char* key;
        std::function<QCoro::Task<void>(PersistenceService&)> write;
        // The variant's active alternative is the expected kind. That is why numbers are wrapped
        // in qint64: the kind is then fixed by the row and not by an implicit conversion.
        PreferenceValue stored;
    };
    // The root is compared as text, so the order of the members, the milliseconds, the trailing Z
    // and the explicit null of a missing bookmark are all part of the stored format.
    const QString roots = QStringLiteral(R"({"id":"r1","displayName":"Photos","localPath":"/p",)"
                                         R"("createdAt":"2025-03-01T09:30:00.000Z","macBookmark":null})");
    const SharedRoot root { QStringLiteral("r1"), QStringLiteral("Photos"), QStringLiteral("/p"),
        QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC), std::nullopt };
    // The values differ from the defaults wherever the first test pins one, for example false for
    // multicast_scan and true for autostart, so a setting that was never written cannot pass for a
    // stored one.
    const Case cases[] = {
        { "alias", [](auto& s) { return s.writeDeviceName(QStringLiteral("Office")); },
            QStringLiteral("Office") },
        { "port", [](auto& s) { return s.writePort(5000); }, qint64(5000) },
        { "multicast_scan", [](auto& s) { return s.writeMulticastScan(false); }, false },
        { "mdns_scan", [](auto& s) { return s.writeMdnsScan(false); }, false },
        { "multicast_group", [](auto& s) { return s.writeMulticastGroup(QStringLiteral("224.0.0.1")); },
            QStringLiteral("224.0.0.1") },
        { "multicast_port", [](auto& s) { return s.writeMulticastPort(5001); }, qint64(5001) },
        { "full_net_scan", [](auto& s) { return s.writeFullNetScan(false); }, false },
        { "scan_ip_range", [](auto& s) { return s.writeScanIpRange(QStringLiteral("10.0.0.1-10.0.0.9")); },
            QStringLiteral("10.0.0.1-10.0.0.9") },
        { "theme_mode", [](auto& s) { return s.writeThemeMode(ThemePreference::dark); },
            QStringLiteral("dark") },
        { "primary_color", [](auto& s) { return s.writePrimaryColor(ArgbColor { 0xFF4E62C4 }); },
            qint64(4283327172LL) },
        { "autostart", [](auto& s) { return s.writeAutostart(true); }, true },
        { "close_to_tray", [](auto& s) { return s.writeCloseToTray(false); }, false },
        { "history_depth", [](auto& s) { return s.writeHistoryDepth(5000); }, qint64(5000) },
        { "save_history", [](auto& s) { return s.writeSaveHistory(false); }, false },
        { "block_unpaired", [](auto& s) { return s.writeBlockUnpaired(true); }, true },
        { "hide_unpaired", [](auto& s) { return s.writeHideUnpaired(true); }, true },
        { "hide_device_types", [](auto& s) { return s.writeHideDeviceTypes(40); }, qint64(40) },
        { "grid_view", [](auto& s) { return s.writeGridView(true); }, true },
        { "open_files_with_single_click", [](auto& s) { return s.writeOpenFilesWithSingleClick(false); },
            false },
        { "confirm_file_browser_close", [](auto& s) { return s.writeConfirmFileBrowserClose(false); },
            false },
        { "default_allow_write", [](auto& s) { return s.writeDefaultAllowWrite(false); }, false },
        { "use_trash_for_deletes", [](auto& s) { return s.writeUseTrashForDeletes(false); }, false },
        { "show_hidden_files", [](auto& s) { return s.writeShowHiddenFiles(true); }, true },
        { "welcome_completed", [](auto& s) { return s.setWelcomeCompleted(); }, true },
        { "shared_roots_v1", [root](auto& s) { return s.writeSharedRoots({ root }); },
            QStringList { roots } },
    };
    // The rows share one store. That works because no key appears twice, so a later write does not
    // cover an earlier one.
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        ASSERT_FALSE(failureOf(c.write(service))) << c.key;
        // Opened anew for each row, so the value has been through the file and is not the one the
        // running store holds in memory.
        const PreferencesStore reopened = PreferencesStore::open(raw.filePath());
        std::optional<PreferenceValue> stored;
        // Picks the reader from the kind the row expects. Reading with another kind's reader would
        // throw, which ends the test as a failure.
        std::visit(
            [&](const auto& expected) {
                using T = std::decay_t<decltype(expected)>;
                if constexpr (std::is_same_v<T, bool>) {
                    // value() throws when the key is absent, so a writer that used another key
                    // fails here.
                    stored = reopened.readBool(key).value();
                } else if constexpr (std::is_same_v<T, qint64>) {
                    stored = reopened.readInt(key).value();
                } else if constexpr (std::is_same_v<T, QString>) {
                    stored = reopened.readString(key).value();
                } else if constexpr (std::is_same_v<T, QStringList>) {
                    // A kind without a branch leaves stored empty, and the comparison below then
                    // fails instead of passing unnoticed.
                    stored = reopened.readStringList(key).value();
                }
            },
            c.stored);
        // Variants are equal only when they hold the same alternative, so the kind is compared
        // together with the value.
        EXPECT_EQ(stored, c.stored) << c.key;
    }
}

TEST_F(PersistenceServiceTest, OptionalWritesWithoutAValueRemoveTheKey)
{
    // The three keys get values first, so that the nullopt writes have something to remove.
    ASSERT_FALSE(failureOf(service.writeMulticastPort(5001)));
    ASSERT_FALSE(failureOf(service.writeScanIpRange(QStringLiteral("10.0.0.0/24"))));
    ASSERT_FALSE(failureOf(service.writePrimaryColor(ArgbColor { 0xFF000000 })));
    ASSERT_FALSE(failureOf(service.writeMulticastPort(std::nullopt)));
    ASSERT_FALSE(failureOf(service.writeScanIpRange(std::nullopt)));
    ASSERT_FALSE(failureOf(service.writePrimaryColor(std::nullopt)));
    const PreferencesStore reopened = PreferencesStore::open(raw.filePath());
    for (const char* key : { "multicast_port", "scan_ip_range", "primary_color" }) {
        // Looks for the key itself. An entry left behind with an empty value would still be found
        // by contains.
        EXPECT_FALSE(reopened.contains(QString::fromLatin1(key))) << key;
    }
    EXPECT_EQ(service.readScanIpRange(), std::nullopt);
}

TEST_F(PersistenceServiceTest, AValueOfTheWrongKindFallsBackToTheDefaultWithAWarning)
{
    // No conversion is tried: the text "5000" is not read as a port.
    ASSERT_FALSE(failureOf(raw.writeString(QStringLiteral("port"), QStringLiteral("5000"))));
    // Likewise the integer 0 does not count as false, so mdns_scan still reads as its default,
    // true.
    ASSERT_FALSE(failureOf(raw.writeInt(QStringLiteral("mdns_scan"), 0)));
    ASSERT_FALSE(failureOf(raw.writeBool(QStringLiteral("alias"), true)));
    ASSERT_FALSE(failureOf(raw.writeDouble(QStringLiteral("primary_color"), 1.5)));
    ASSERT_FALSE(failureOf(raw.writeString(QStringLiteral("shared_roots_v1"), QStringLiteral("[]"))));
    // Starts after the values are planted, so that the lines counted below come from the reads.
    testing::CapturedLog log;
    EXPECT_EQ(service.readPort(), 41288);
    EXPECT_TRUE(service.readMdnsScan());
    EXPECT_EQ(service.readDeviceName(), QStringLiteral("My Device"));
    EXPECT_EQ(service.readPrimaryColor(), std::nullopt);
    EXPECT_TRUE(service.readSharedRoots().isEmpty());
    // Five reads, five lines: one warning for each bad value and nothing besides.
    ASSERT_EQ(log.lines().size(), 5);
    for (const char* key : { "port", "mdns_scan", "alias", "primary_color", "shared_roots_v1" }) {
        EXPECT_TRUE(log.text().contains(
            QStringLiteral("[WARNING] [Preferences] Using the default of preference ") + QLatin1String(key)))
            << key;
    }
}

TEST_F(PersistenceServiceTest, AStoredRootThatDoesNotDecodeIsSkipped)
{
    // This root has no macBookmark member at all and the other one has a text there. The missing
    // member must read as nullopt and not make the root invalid.
    const QString good1 = QStringLiteral(
        R"({"id":"a","displayName":"A","localPath":"/a","createdAt":"2025-03-01T09:30:00.000Z"})");
    const QString good2 = QStringLiteral(
        R"({"id":"b","displayName":"B","localPath":"/b","createdAt":"2025-03-01T09:30:00.000Z","macBookmark":"Ym9vaw=="})");
    // The bad entries stand between the good ones: one is not JSON, the other lacks members a root
    // needs. Reading has to go on past both and keep the order of the rest.
    ASSERT_FALSE(failureOf(raw.writeStringList(QStringLiteral("shared_roots_v1"),
        { good1, QStringLiteral("{not json"), QStringLiteral(R"({"id":"c"})"), good2 })));
    const QList<SharedRoot> roots = service.readSharedRoots();
    ASSERT_EQ(roots.size(), 2);
    EXPECT_EQ(roots[0].id, QStringLiteral("a"));
    EXPECT_EQ(roots[0].macBookmark, std::nullopt);
    EXPECT_EQ(roots[1].id, QStringLiteral("b"));
    EXPECT_EQ(roots[1].macBookmark, QStringLiteral("Ym9vaw=="));

    ASSERT_FALSE(failureOf(service.writeSharedRoots(roots)));
    // A new service on a reopened store must give equal roots, so both the missing and the present
    // bookmark survive being written.
    EXPECT_EQ(PersistenceService(PreferencesStore::open(raw.filePath())).readSharedRoots(), roots);
}

TEST_F(PersistenceServiceTest, ResetRemovesEveryKeyForTheNextStartWhileTheRunningOneKeepsItsValues)
{
    ASSERT_FALSE(failureOf(service.writePort(5000)));
    // These two keys go in through raw, to show that the reset empties the whole store and not
    // just settings written through the service.
    ASSERT_FALSE(failureOf(raw.writeString(QStringLiteral("key"), QStringLiteral("secret"))));
    ASSERT_FALSE(failureOf(raw.writeStringList(QStringLiteral("devices"), { QStringLiteral("{}") })));
    ASSERT_FALSE(failureOf(service.resetAllData()));
    const PreferencesStore reopened = PreferencesStore::open(raw.filePath());
    for (const char* key : { "port", "key", "devices" }) {
        // The same key is looked up twice: still present in the running store's memory, already
        // gone from the file.
        EXPECT_TRUE(service.store().contains(QString::fromLatin1(key))) << key;
        EXPECT_FALSE(reopened.contains(QString::fromLatin1(key))) << key;
    }
    EXPECT_EQ(service.readPort(), 5000);
    // A later setting is read back by this run and not reported as stored.
    EXPECT_TRUE(failureOf(service.writePort(5001)));
    // The write above reported a failure, yet memory took the value: 5001 and no longer 5000.
    EXPECT_EQ(service.readPort(), 5001);
    // The failed write must not bring the key back into the emptied file, or the next start would
    // find a leftover of the old profile.
    EXPECT_FALSE(PreferencesStore::open(raw.filePath()).contains(QStringLiteral("port")));
}

TEST(PersistenceProvider, FailsUntilStartUpOverridesIt)
{
    // Without an override the provider has nothing to give, and reading it throws instead of
    // making a service of its own.
    ProviderContainer bare;
    try {
        bare.read(persistenceProvider);
        FAIL() << "no failure";
    } catch (const ProviderNotInitialized& error) {
        EXPECT_STREQ(error.what(), "persistenceProvider not initialized");
    }
    auto service = std::make_shared<PersistenceService>(freshStore());
    ProviderContainer container({ persistenceProvider.overrideWithValue(service) });
    // Compares addresses: the container hands out the very object it was given, not a copy.
    EXPECT_EQ(&container.read(persistenceProvider), service.get());
}

} // namespace
} // namespace wendaro
