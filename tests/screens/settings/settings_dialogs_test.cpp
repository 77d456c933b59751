/*
 * Tests the port, accent colour and language dialogs through their state objects, along with the
 * functions that read typed ports, groups, ranges and hex codes. Each dialog fixture starts a
 * coroutine that shows the dialog and waits for its result, then hands the test the state found on
 * top of the navigator. Closing the dialog resumes the coroutine, which sets `closed`, so the
 * tests wait for that flag before reading a result. The dialogs store at different moments: the
 * port dialog on OK, the accent dialog at each pick with cancel undoing it, and the language
 * dialog when a language is chosen.
 */
#include "core/persistence/preference_keys.h"
#include "core/persistence/store_test_support.h"
#include "core/settings/settings_notifier.h"
#include "screens/app/home_shell_fixture.h"
#include "screens/settings/accent_color_dialog.h"
#include "screens/settings/language_dialog.h"
#include "screens/settings/port_discovery_dialog.h"
#include "screens/settings/settings_fixture.h"
#include "support/captured_log.h"
#include "support/test_env.h"
#include "translations/locale_choice.h"
#include "translations/translation_export.h"

#include <gtest/gtest.h>
#include <QSaveFile>
#include <QUuid>

namespace wendaro {
namespace {

using namespace wendaro::testing;

TEST(PortDiscoveryFields, AreReadAsTheValuesToStore)
{
    // The first three members are the text as typed, the rest what must be read from it. An empty
    // optional means that nothing is to be stored for that setting.
    struct Case {
        QString port;
        QString group;
        QString range;
        int storedPort;
        QString storedGroup;
        std::optional<int> multicastPort;
        std::optional<QString> storedRange;
    };
    const QString group = QStringLiteral("239.1.2.3");
    const Case cases[] = {
        { "41300", "239.1.2.3:5000", "", 41300, group, 5000, std::nullopt },
        { "65535", "239.1.2.3:0", "", 65535, group, std::nullopt, std::nullopt },
        { "", "239.1.2.3:x", " ", 41288, group, std::nullopt, std::nullopt },
        { " ", " 239.1.2.3 ", "192.168.0.10-50", 41288, group, std::nullopt,
            QStringLiteral("192.168.0.10-50") },
        { " 8080 ", "239.1.2.3:6000:7000", "10.0.0.1-10.0.0.9", 8080, group, 6000,
            QStringLiteral("10.0.0.1-10.0.0.9") },
        // Stored as typed: the group is not checked.
        { "1", "not-an-address", "", 1, QStringLiteral("not-an-address"), std::nullopt, std::nullopt },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE((row.port + QLatin1Char('|') + row.group + QLatin1Char('|') + row.range).toStdString());
        PortDiscoveryFields fields;
        fields.port = row.port;
        fields.multicastGroup = row.group;
        fields.scanRange = row.range;
        const PortDiscoveryReading reading = readPortDiscoveryFields(fields);
        // Stops here on a refusal, since the checks below look inside the optional.
        ASSERT_TRUE(reading.choice);
        EXPECT_EQ(reading.refusal, PortDiscoveryRefusal::none);
        const std::optional<PortDiscoveryChoice>& choice = reading.choice;
        EXPECT_EQ(choice->port, row.storedPort);
        EXPECT_EQ(choice->multicastGroup, row.storedGroup);
        EXPECT_EQ(choice->multicastPort, row.multicastPort);
        EXPECT_EQ(choice->scanIpRange, row.storedRange);
    }
    // In turn: an end below its start, an address without an end, no addresses at all, and a dash
    // with nothing after it. The port is left at its default, so only the range can cause the
    // refusal.
    for (const char* invalid : { "192.168.0.50-10", "192.168.0.1", "a-b", "192.168.0.1-" }) {
        PortDiscoveryFields fields;
        fields.scanRange = QString::fromLatin1(invalid);
        const PortDiscoveryReading reading = readPortDiscoveryFields(fields);
        EXPECT_FALSE(reading.choice) << invalid;
        EXPECT_EQ(reading.refusal, PortDiscoveryRefusal::invalidIpRange) << invalid;
    }
    // A port typed outside 1..65535 is refused rather than replaced, before the range is read.
    for (const char* invalid : { "0", "65536", "70000", "99999", "99999999999" }) {
        PortDiscoveryFields fields;
        fields.port = QString::fromLatin1(invalid);
        // Invalid as well, so the refusal shows which field is judged first.
        fields.scanRange = QStringLiteral("192.168.0.50-10");
        const PortDiscoveryReading reading = readPortDiscoveryFields(fields);
        EXPECT_FALSE(reading.choice) << invalid;
        EXPECT_EQ(reading.refusal, PortDiscoveryRefusal::invalidPort) << invalid;
    }
}

struct PortDiscoveryDialogTest : ::testing::Test, SettingsFixture {
    // Opens the dialog; the result lands in `result` once it is closed.
    // A member, not a lambda: the coroutine outlives this call.
    QCoro::Task<void> showAndKeepResult()
    {
        auto showing = showPortDiscoveryDialog(navigator, settings(), &snackBar);
        // Stored before `closed` is set, so a test that sees the flag can rely on the result.
        result = co_await showing;
        closed = true;
    }
    // A QCoro task starts running when it is called, so on return the coroutine has got as far as
    // waiting for the dialog, and the dialog is on top of the navigator. Dropping the returned
    // task does not stop it. The result is null if nothing is on top or the top page has another
    // kind of state.
    PortDiscoveryDialogState* open()
    {
        showAndKeepResult();
        return navigator.top() ? qobject_cast<PortDiscoveryDialogState*>(navigator.top()->state()) : nullptr;
    }
    // Empty both before the dialog closes and after a cancel; `closed` tells the two apart.
    std::optional<int> result;
    bool closed = false;
};

TEST_F(PortDiscoveryDialogTest, OpensWithTheStoredValuesAndStoresEachChangedValueOnce)
{
    runVoidTask(settings().setMulticastGroup(QStringLiteral("239.1.2.3")));
    runVoidTask(settings().setMulticastPort(5000));
    runVoidTask(settings().setScanIpRange(QStringLiteral("192.168.0.10-50")));
    PortDiscoveryDialogState* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->portText(), QStringLiteral("41288"));
    EXPECT_EQ(dialog->multicastGroupText(), QStringLiteral("239.1.2.3:5000"));
    EXPECT_EQ(dialog->scanRangeText(), QStringLiteral("192.168.0.10-50"));
    EXPECT_TRUE(dialog->multicastScan() && dialog->mdnsScan() && dialog->fullNetScan());

    // Letters do not enter the port field; switches change only the dialog.
    dialog->setPortText(QStringLiteral("41a"));
    // The whole edit is turned down: the field goes back to neither "41" nor an empty text.
    EXPECT_EQ(dialog->portText(), QStringLiteral("41288"));
    dialog->setPortText(QStringLiteral("41400"));
    // Typed without a port, which must remove the stored 5000 rather than leave it beside the new
    // group.
    dialog->setMulticastGroupText(QStringLiteral("239.1.2.4"));
    dialog->setMdnsScan(false);
    dialog->setFullNetScan(false);
    EXPECT_TRUE(settings().state().mdnsScan);
    EXPECT_EQ(dialog->scanRangeText(), QStringLiteral("192.168.0.10-50")) << "switching off keeps the text";

    int replacements = 0;
    // Registered only now, so the three settings stored at the start are not counted, only what OK
    // stores.
    settings().watch(&navigator, [&replacements](const SettingsState&) { ++replacements; });
    // A double click: the second submit finds the dialog busy.
    dialog->submit();
    // Busy must be set before submit() returns, or a second click could slip in ahead of the first
    // one's writes.
    EXPECT_TRUE(dialog->busy());
    dialog->submit();
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_EQ(result, 41400);
    // The range and the multicast switch still have their opening values and must add no
    // replacement.
    EXPECT_EQ(replacements, 5) << "the port, the group and its port, and the two switches changed, once each";
    const SettingsState& stored = settings().state();
    EXPECT_EQ(stored.port, 41400);
    EXPECT_EQ(stored.multicastGroup, QStringLiteral("239.1.2.4"));
    EXPECT_EQ(stored.multicastPort, std::nullopt);
    EXPECT_FALSE(stored.mdnsScan);
    EXPECT_FALSE(stored.fullNetScan);
    EXPECT_EQ(stored.scanIpRange, QStringLiteral("192.168.0.10-50"));
    // Loaded again from the store, since the state in memory could be right without anything
    // having been written.
    const SettingsState reread = loadSettingsState(container.read(persistenceProvider));
    EXPECT_EQ(reread.multicastPort, std::nullopt);
    EXPECT_EQ(reread.port, 41400);
}

TEST_F(PortDiscoveryDialogTest, OkStoresOnlyWhatThePersonChangedOverWhatChangedMeanwhile)
{
    PortDiscoveryDialogState* dialog = open();
    ASSERT_TRUE(dialog);
    // Changed elsewhere while the dialog is open: two settings already stored, and the port
    // (a restart's correction) still being written when OK is pressed.
    runVoidTask(settings().setMdnsScan(false));
    runVoidTask(settings().setMulticastGroup(QStringLiteral("239.9.9.9")));
    // The range and this switch are the person's own edits; the port, the group and the mDNS
    // switch are not touched in the dialog.
    dialog->setScanRangeText(QStringLiteral("192.168.0.10-50"));
    dialog->setFullNetScan(false);
    // Flipped and flipped back: left as it was.
    dialog->setMulticastScan(false);
    dialog->setMulticastScan(true);
    // Outside the block because the write starts while file writes are held and can only be waited
    // for once they are released.
    std::optional<QCoro::Task<void>> meanwhile;
    {
        // The port's write is started first and OK pressed second, both while writes are held. The
        // dialog therefore has to cope with a port that is on its way but not yet stored.
        HeldFileWrites held;
        meanwhile.emplace(settings().setPort(41500));
        dialog->submit();
    }
    runVoidTask(std::move(*meanwhile));
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    // The dialog opened with 41288 and its port field was never edited, so giving back or storing
    // that text would undo the correction to 41500.
    EXPECT_EQ(result, 41500) << "the port the settings hold";
    // Memory and store are both checked, as an outdated value written last could show in just one
    // of them.
    for (const SettingsState& stored :
        { settings().state(), loadSettingsState(container.read(persistenceProvider)) }) {
        EXPECT_EQ(stored.port, 41500);
        EXPECT_FALSE(stored.mdnsScan);
        EXPECT_EQ(stored.multicastGroup, QStringLiteral("239.9.9.9"));
        EXPECT_EQ(stored.scanIpRange, QStringLiteral("192.168.0.10-50"));
        EXPECT_FALSE(stored.fullNetScan);
        EXPECT_TRUE(stored.multicastScan);
    }
}

TEST_F(PortDiscoveryDialogTest, AnInvalidRangeKeepsTheDialogOpenAndStoresNothing)
{
    PortDiscoveryDialogState* dialog = open();
    ASSERT_TRUE(dialog);
    // Valid by itself, so it would turn up in the settings if the fields were stored one by one
    // before the range was judged.
    dialog->setPortText(QStringLiteral("41500"));
    dialog->setScanRangeText(QStringLiteral("192.168.0.50-10"));
    // Awaited directly instead of going through submit(), so the refusal is complete when the
    // checks below run.
    runVoidTask(dialog->applyPortDiscovery());
    EXPECT_TRUE(snackBar.isError());
    EXPECT_EQ(snackBar.message(), QStringLiteral("Invalid IP range"));
    EXPECT_FALSE(closed);
    // If busy stayed set after a refusal, the dialog could not be submitted again.
    EXPECT_FALSE(dialog->busy());
    EXPECT_EQ(settings().state().port, 41288);

    // Emptied, the range is removed and the rest stored.
    runVoidTask(settings().setScanIpRange(QStringLiteral("10.0.0.1-9")));
    dialog->setScanRangeText(QStringLiteral(" "));
    // An empty port field is no error: it reads as 41288, which is also the result.
    dialog->setPortText(QString());
    runVoidTask(dialog->applyPortDiscovery());
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_EQ(result, 41288);
    EXPECT_EQ(settings().state().scanIpRange, std::nullopt);
}

TEST_F(PortDiscoveryDialogTest, APortOutsideTheRangeIsRefusedWithAMessageAndTheDialogStaysOpen)
{
    PortDiscoveryDialogState* dialog = open();
    ASSERT_TRUE(dialog);
    // Being all digits, this gets into the field; the limit of 65535 is applied only on OK.
    dialog->setPortText(QStringLiteral("99999"));
    // A valid change next to the bad port, to show that a refusal stores none of the fields.
    dialog->setMdnsScan(false);
    runVoidTask(dialog->applyPortDiscovery());
    EXPECT_TRUE(snackBar.isError());
    EXPECT_EQ(snackBar.message(), QStringLiteral("Invalid port"));
    EXPECT_FALSE(closed);
    EXPECT_FALSE(dialog->busy());
    EXPECT_EQ(settings().state().port, 41288);
    EXPECT_TRUE(settings().state().mdnsScan) << "nothing is stored";

    // The same dialog is used again, so this also shows that a refusal leaves it in working order.
    dialog->setPortText(QStringLiteral("41299"));
    runVoidTask(dialog->applyPortDiscovery());
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_EQ(result, 41299);
    EXPECT_EQ(settings().state().port, 41299);
}

TEST_F(PortDiscoveryDialogTest, CancelAndDismissGiveNoPortAndStoreNothing)
{
    // Two ways out: the page dismissed from outside, and the dialog's own cancel. Both must end
    // the wait with no port.
    for (const bool dismiss : { false, true }) {
        // open() does not reset the flag in this fixture, so without this the second round would
        // not wait for its dialog to close.
        closed = false;
        PortDiscoveryDialogState* dialog = open();
        ASSERT_TRUE(dialog);
        dialog->setPortText(QStringLiteral("41600"));
        if (dismiss)
            navigator.top()->dismiss();
        else
            dialog->cancel();
        ASSERT_TRUE(spinUntil([&] { return closed; }));
        EXPECT_EQ(result, std::nullopt);
        EXPECT_EQ(settings().state().port, 41288);
    }
}

TEST(AccentHexCode, ReadsAndWritesSixHexDigits)
{
    EXPECT_EQ(accentHexCode(ArgbColor { 0xFF4E62C4 }), QStringLiteral("4E62C4"));
    // Leading zeros are kept: 0x00000A is written with six digits, not as "A". The alpha byte is
    // left out.
    EXPECT_EQ(accentHexCode(ArgbColor { 0xFF00000A }), QStringLiteral("00000A"));
    // The "#" is optional and spaces around the code are dropped. Exactly six digits are taken and
    // made opaque, so 4e62c4 becomes 0xFF4E62C4; eight digits are refused, not read as a colour
    // with alpha.
    const std::pair<const char*, std::optional<quint32>> cases[] = {
        { "4e62c4", 0xFF4E62C4 },
        { "#FFFFFF", 0xFFFFFFFF },
        { " 000000 ", 0xFF000000 },
        { "4E62C", std::nullopt },
        { "4E62C4FF", std::nullopt },
        { "GGGGGG", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [code, argb] : cases) {
        const std::optional<ArgbColor> parsed = parseAccentHexCode(QString::fromLatin1(code));
        // Turned into an optional number so that one comparison covers both a wrong colour and a
        // code wrongly accepted or refused.
        EXPECT_EQ(parsed ? std::optional<quint32>(parsed->argb) : std::nullopt, argb) << code;
    }
}

struct AccentColorDialogTest : ::testing::Test, SettingsFixture {
    QCoro::Task<void> showAndKeepResult()
    {
        auto showing = showAccentColorDialog(navigator, settings(), std::nullopt);
        accepted = co_await showing;
        closed = true;
    }
    AccentColorDialogState* open()
    {
        // Reset here because one test opens the dialog more than once.
        closed = false;
        showAndKeepResult();
        return navigator.top() ? qobject_cast<AccentColorDialogState*>(navigator.top()->state()) : nullptr;
    }
    // Asks the settings on each call, so a wait on it sees a pick as soon as it is stored.
    std::optional<ArgbColor> stored() { return settings().state().primaryColor; }
    bool accepted = false;
    bool closed = false;
};

TEST_F(AccentColorDialogTest, EveryPickIsStoredAtOnceAndCancelPutsBackTheOpeningColour)
{
    // Starts once with no colour and once with a custom one, since cancel must be able to bring
    // back "none" as well as a value.
    for (const std::optional<ArgbColor> before :
        { std::optional<ArgbColor>(), std::optional(ArgbColor { 0xFF123456 }) }) {
        runVoidTask(settings().setPrimaryColor(before));
        AccentColorDialogState* dialog = open();
        ASSERT_TRUE(dialog);
        for (const QColor picked :
            { QColor(0xF4, 0x43, 0x36), QColor(0x4C, 0xAF, 0x50), QColor(0x21, 0x96, 0xF3) }) {
            dialog->pick(picked);
            // Each pick is seen in the settings before the next is made; checking only the last
            // would miss one that was skipped.
            ASSERT_TRUE(spinUntil([&] { return stored() == ArgbColor::fromQColor(picked); }));
            EXPECT_EQ(dialog->color(), picked);
        }
        dialog->cancel();
        ASSERT_TRUE(spinUntil([&] { return closed; }));
        EXPECT_FALSE(accepted);
        EXPECT_EQ(stored(), before);
        // The colour must be put back in the store too, or the last pick would return at the next
        // load.
        EXPECT_EQ(loadSettingsState(container.read(persistenceProvider)).primaryColor, before);
    }
}

TEST_F(AccentColorDialogTest, OkKeepsThePickAndDynamicColorTogglesTheStoredColour)
{
    // With no colour stored, dynamic colour counts as on, which is where the toggling below
    // begins.
    runVoidTask(settings().setPrimaryColor(std::nullopt));
    AccentColorDialogState* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->dynamicColor());
    EXPECT_EQ(dialog->hexCode(), QStringLiteral("4E62C4")) << "no system colours: the default accent";

    // None stored: the default accent; stored: none again.
    dialog->toggleDynamicColor();
    ASSERT_TRUE(spinUntil([&] { return stored() == ArgbColor { 0xFF4E62C4 }; }));
    EXPECT_FALSE(dialog->dynamicColor());
    dialog->toggleDynamicColor();
    ASSERT_TRUE(spinUntil([&] { return !stored(); }));
    EXPECT_TRUE(dialog->dynamicColor());
    dialog->pickHexCode(QStringLiteral("#336699"));
    ASSERT_TRUE(spinUntil([&] { return stored() == ArgbColor { 0xFF336699 }; }));
    // Five digits are no colour code. The toggle that follows must still find a custom colour
    // stored, and remove it.
    dialog->pickHexCode(QStringLiteral("33669"));
    dialog->toggleDynamicColor();
    ASSERT_TRUE(spinUntil([&] { return !stored(); })) << "any custom colour: one press removes it";

    // A see-through pick is stored opaque.
    dialog->pick(QColor(10, 20, 30, 40));
    // The alpha of 40 is replaced by FF, and 10, 20, 30 are 0A, 14, 1E in hex.
    ASSERT_TRUE(spinUntil([&] { return stored() == ArgbColor { 0xFF0A141E }; }));
    dialog->accept();
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(stored(), ArgbColor { 0xFF0A141E });
    // The palette: the standard swatches with their shades, then black and white.
    AccentColorDialogState palette(settings(), std::nullopt);
    const QVariantList swatches = palette.swatches();
    // Nineteen standard swatches at 0 to 18, then black at 19 and white at 20.
    ASSERT_EQ(swatches.size(), 21);
    EXPECT_EQ(swatches.at(0).toMap().value(QStringLiteral("shades")).toList().size(), 10);
    EXPECT_EQ(swatches.at(19).toMap().value(QStringLiteral("color")).value<QColor>(), QColor(Qt::black));
}

struct LanguageDialogTest : ::testing::Test, SettingsFixture {
    // Taken by value: the coroutine goes on after open() has returned, when that function's own
    // copy is gone.
    QCoro::Task<void> showAndWait(LanguageDialogServices services)
    {
        auto showing = showLanguageDialog(navigator, settings(), localeSettings(), services);
        co_await showing;
        closed = true;
    }
    LanguageDialogState* open()
    {
        LanguageDialogServices services;
        services.applyChoice
            = localeChoiceApplier(container.read(persistenceProvider).store(), localeSettings());
        // Keeps the word at the moment of the call, so a tray built before the language switch
        // would show the old language's word.
        services.initTray = [this] {
            // What the tray's menu would be built from at that moment.
            trayBuilds.append(currentTranslations()->tray().quit());
        };
        services.snackBar = &snackBar;
        // Copied when the dialog opens, so a test that needs a chooser must set it before calling
        // open().
        services.chooseSaveLocation = chooseSaveLocation;
        closed = false;
        showAndWait(services);
        return navigator.top() ? qobject_cast<LanguageDialogState*>(navigator.top()->state()) : nullptr;
    }
    QString storedLocale()
    {
        // Gives an empty text for a missing key as well as for a stored empty one; a test that
        // must tell them apart asks the store with contains().
        return container.read(persistenceProvider)
            .store()
            .readString(QString::fromLatin1(kLocaleKey))
            .value_or(QString());
    }
    // One word for each time the tray is built, so the length also shows how often that happened.
    QStringList trayBuilds;
    SaveLocationChooser chooseSaveLocation;
    bool closed = false;
    BackToEnglish backToEnglish;
};

TEST_F(LanguageDialogTest, ListsTheSystemThenEveryLanguageInItsOwnName)
{
    LanguageDialogState* dialog = open();
    ASSERT_TRUE(dialog);
    QVariantList entries = dialog->entries();
    // The system's entry and 22 languages.
    ASSERT_EQ(entries.size(), 23);
    EXPECT_EQ(entries.at(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("System"));
    EXPECT_EQ(entries.at(0).toMap().value(QStringLiteral("tag")).toString(), QString());
    EXPECT_EQ(dialog->selectedTag(), QString()) << "nothing stored: the system's entry";
    // Fetches the entries anew on each call, because labels are filled in after the dialog has
    // opened and the list taken above is a copy.
    const auto labelOf = [&](int row) {
        return dialog->entries().at(row).toMap().value(QStringLiteral("label")).toString();
    };
    // Waits for the last row's name, after which the earlier rows are expected to have theirs. The
    // long limit leaves time for the languages to load.
    ASSERT_TRUE(spinUntil([&] { return !labelOf(22).isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(labelOf(1), QStringLiteral("English"));
    EXPECT_EQ(labelOf(4), QStringLiteral("Deutsch"));
    EXPECT_EQ(labelOf(22), QStringLiteral("繁體中文"));
    EXPECT_EQ(
        dialog->entries().at(22).toMap().value(QStringLiteral("tag")).toString(), QStringLiteral("zh-Hant"));
    dialog->cancel();
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    // Leaving without a choice must not rebuild the tray.
    EXPECT_TRUE(trayBuilds.isEmpty());
}

TEST_F(LanguageDialogTest, AChoiceIsStoredTheTrayRebuiltInItAndTheDialogClosed)
{
    LanguageDialogState* dialog = open();
    ASSERT_TRUE(dialog);
    // The task ends only after the dialog has closed, so the flag can be checked without waiting.
    runVoidTask(dialog->chooseLanguage(QStringLiteral("de")));
    EXPECT_TRUE(closed);
    EXPECT_EQ(storedLocale(), QStringLiteral("de"));
    EXPECT_EQ(settings().state().locale, AppLocale::de);
    EXPECT_EQ(localeSettings().currentLocale(), AppLocale::de);
    // Comparing whole lists also shows that the tray was built exactly once. The next check is
    // needed because both sides would agree as well if the language had never changed.
    EXPECT_EQ(trayBuilds, QStringList { currentTranslations()->tray().quit() });
    EXPECT_NE(trayBuilds.first(), QStringLiteral("Quit")) << "built after the switch";

    // The system's entry removes the stored language.
    dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->selectedTag(), QStringLiteral("de"));
    runVoidTask(dialog->chooseLanguage(QString()));
    EXPECT_TRUE(closed);
    EXPECT_EQ(storedLocale(), QString());
    // The key itself must be gone; storedLocale() would be empty for a stored empty text too.
    EXPECT_FALSE(container.read(persistenceProvider).store().contains(QString::fromLatin1(kLocaleKey)));
    EXPECT_EQ(settings().state().locale, std::nullopt);
    // Going back to the system's language rebuilds the tray as well.
    EXPECT_EQ(trayBuilds.size(), 2);
}

TEST_F(LanguageDialogTest, AnExportThatCannotBeWrittenSaysSoAndLogsTheSystemsReason)
{
    CapturedLog log;
    // The random folder name makes sure the folder does not exist, so no file can be created at
    // this path.
    const QString path = testRoot() + QStringLiteral("/no-such-folder-")
        + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral("/Wendaro (en).json");
    chooseSaveLocation = [path](QString) -> QCoro::Task<std::optional<QString>> { co_return path; };
    LanguageDialogState* dialog = open();
    ASSERT_TRUE(dialog);
    // As the view calls it: nobody awaits the action.
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "editTranslation"));
    ASSERT_TRUE(spinUntil([&] { return snackBar.visible(); }));
    EXPECT_TRUE(snackBar.isError());
    EXPECT_EQ(snackBar.message(), QStringLiteral("Error"));
    // Fails on the same path for the same reason, which gives the system's own wording to look for
    // in the log without fixing it in the test.
    QSaveFile probe(path);
    EXPECT_FALSE(probe.open(QIODevice::WriteOnly));
    EXPECT_TRUE(log.has({ "Exporting a translation failed", probe.errorString() }))
        << log.text().toStdString();
    EXPECT_FALSE(closed) << "the dialog stays for another try";
    dialog->cancel();
}

} // namespace
} // namespace wendaro
