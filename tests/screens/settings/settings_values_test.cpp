/*
 * Checks the object through which views read and write the settings: that a written value reaches
 * the store, that the right change signal fires, and how an out-of-range port or a failed write
 * ends. Writes finish later, so the tests spin the event loop until the value or an error message
 * shows, and only then compare the rest.
 */
#include "screens/settings/settings_fixture.h"
#include "screens/settings/settings_values.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QSignalSpy>

namespace wendaro {
namespace {

using namespace wendaro::testing;

class SettingsValuesTest : public ::testing::Test, public SettingsFixture {
protected:
    SettingsValues& makeValues()
    {
        // Replaces an object made earlier, so a reference from a previous call ends here.
        m_values = std::make_unique<SettingsValues>(
            SettingsValues::Services { &container, &snackBar, services().applyAutoStart });
        return *m_values;
    }
    // Loaded anew from persistence, not taken from the object under test, so it shows what was
    // really written.
    SettingsState stored() { return loadSettingsState(container.read(persistenceProvider)); }

    // Destroyed before the fixture base class, whose container and snack bar it points to.
    std::unique_ptr<SettingsValues> m_values;
};

// A value other than `current`, of the property's own type.
QVariant anotherValue(const QVariant& current)
{
    switch (current.typeId()) {
    case QMetaType::Bool:
        return !current.toBool();
    case QMetaType::Int:
        // Both numbers are valid ports, so a port is kept as written.
        return current.toInt() == 5000 ? 5001 : 5000;
    case QMetaType::LongLong:
        return current.toLongLong() + 50;
    case QMetaType::QString:
        return current.toString() + QStringLiteral(" 2");
    default:
        // An invalid value stops the test at its isValid() check: a property of a new type needs a
        // case above.
        return {};
    }
}

// Written as a view writes it, each property stores its value, and only its own signal says so.
TEST_F(SettingsValuesTest, EachPropertyStoresItsValueAndOnlyItsOwnSignalFires)
{
    SettingsValues& values = makeValues();
    const QMetaObject& meta = SettingsValues::staticMetaObject;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // Starts after the inherited properties, such as objectName; spy 0 belongs to the property at
    // the offset.
    for (int index = meta.propertyOffset(); index < meta.propertyCount(); ++index) {
        spies.push_back(std::make_unique<QSignalSpy>(&values, meta.property(index).notifySignal()));
    }
    ASSERT_FALSE(spies.empty());
    for (int index = meta.propertyOffset(); index < meta.propertyCount(); ++index) {
        const QMetaProperty property = meta.property(index);
        SCOPED_TRACE(property.name());
        ASSERT_TRUE(property.isWritable());
        const QVariant wanted = anotherValue(property.read(&values));
        ASSERT_TRUE(wanted.isValid()) << property.typeName();
        for (auto& spy : spies) {
            spy->clear();
        }
        ASSERT_TRUE(property.write(&values, wanted));
        ASSERT_TRUE(spinUntil([&] { return property.read(&values) == wanted; }));
        for (int other = meta.propertyOffset(); other < meta.propertyCount(); ++other) {
            EXPECT_EQ(spies[other - meta.propertyOffset()]->count(), other == index ? 1 : 0)
                << meta.property(other).name();
        }
        // A second object on the same container has to find the value too.
        SettingsValues reread({ &container, &snackBar, services().applyAutoStart });
        EXPECT_EQ(property.read(&reread), wanted);
    }
    const SettingsState state = stored();
    EXPECT_EQ(state.port, 5000);
    // The default of 200 plus 50.
    EXPECT_EQ(state.historyDepth, 250);
    EXPECT_EQ(state.deviceName, QStringLiteral("My Device 2"));
    EXPECT_FALSE(state.saveHistory);
    EXPECT_FALSE(state.closeToTray);
    EXPECT_TRUE(state.autostart);
    EXPECT_EQ(autostartCalls, QList<bool> { true });
    EXPECT_FALSE(snackBar.visible());
}

TEST_F(SettingsValuesTest, APortOutsideOneTo65535IsStoredAsTheDefault)
{
    SettingsValues& values = makeValues();
    const std::pair<int, int> cases[] = {
        { 1, 1 },
        { 0, 41288 },
        { 65535, 65535 },
        { 65536, 41288 },
        { 5000, 5000 },
        { -80, 41288 },
    };
    for (const auto& [written, kept] : cases) {
        SCOPED_TRACE(written);
        // Writing 0 after 1 moves the port from 1 to 41288; with two equal results in a row the
        // wait would end before the write did.
        values.setPort(written);
        // Each case keeps a port other than the one before it.
        ASSERT_TRUE(spinUntil([&] { return values.port() == kept; }));
        EXPECT_EQ(stored().port, kept);
    }
}

TEST_F(SettingsValuesTest, AWriteThatFailsIsShownAndTheValueStaysAsItWas)
{
    SettingsValues& values = makeValues();
    QSignalSpy changes(&values, &SettingsValues::saveHistoryChanged);
    // The store's file can no longer be replaced: its place is taken by a folder.
    const QString file = container.read(persistenceProvider).store().filePath();
    // mkpath() cannot make a folder where a file stands.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));

    values.setSaveHistory(false);
    ASSERT_TRUE(spinUntil([&] { return snackBar.visible(); }));
    EXPECT_TRUE(snackBar.isError());
    EXPECT_TRUE(values.saveHistory());
    EXPECT_EQ(changes.count(), 0);

    // Closed so that the next wait sees the second failure, not the first message.
    snackBar.close();
    values.setAutostart(true);
    ASSERT_TRUE(spinUntil([&] { return snackBar.visible(); }));
    EXPECT_FALSE(values.autostart());
    EXPECT_TRUE(autostartCalls.isEmpty()) << "what was not stored is not registered either";
}

} // namespace
} // namespace wendaro
