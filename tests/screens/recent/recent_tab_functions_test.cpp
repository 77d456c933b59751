/*
 * Checks the logic under the Recent tab on hand-built values, without a container, a navigator or
 * a tab. The texts of an entry come first, then the device groups made from uploads, history and
 * paired devices, and the matching of a remembered choice against a fresh list of groups. The last
 * part takes one RecentSelection through its life, where a call acts on what the calls before it
 * left behind.
 */
#include "screens/recent/recent_device_groups.h"
#include "screens/recent/recent_entry_text.h"
#include "screens/recent/recent_selection.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

// The path doubles as the id. A local entry loses its fingerprint even when the caller leaves the
// default "aa" in place, because a missing fingerprint is what ties an entry to this computer's
// group.
RecentFileEntry entry(const QString& relativePath, RecentFileDirection direction, DeviceType peerType,
    std::optional<QString> fingerprint = QStringLiteral("aa"),
    const QString& peerAlias = QStringLiteral("Peer"))
{
    RecentFileEntry recent;
    recent.id = relativePath;
    recent.rootDisplayName = QStringLiteral("Docs");
    recent.relativePath = relativePath;
    recent.direction = direction;
    recent.peerDeviceType = peerType;
    recent.peerFingerprint = direction == RecentFileDirection::local ? std::nullopt : fingerprint;
    recent.peerAlias = peerAlias;
    return recent;
}

TEST(RecentEntryText, FolderPathsNamesAndLabels)
{
    // Each row holds the entry, its parent folder and the path shown to the user. An outgoing
    // entry of a Windows peer is shown with backslashes; an incoming one is shown with forward
    // slashes even though its path was recorded with backslashes. A file directly in the root has
    // an empty parent and shows the root's name alone.
    const std::tuple<RecentFileEntry, QString, QString> paths[] = {
        { entry("a/b/c.txt", RecentFileDirection::outgoing, DeviceType::windows), "a/b", "Docs\\a\\b" },
        { entry("a/b/c.txt", RecentFileDirection::outgoing, DeviceType::mac), "a/b", "Docs/a/b" },
        { entry("a\\b\\c.txt", RecentFileDirection::incoming, DeviceType::windows), "a/b", "Docs/a/b" },
        { entry("c.txt", RecentFileDirection::outgoing, DeviceType::windows), "", "Docs" },
    };
    for (const auto& [recent, parent, shown] : paths) {
        EXPECT_EQ(recentEntryParentFolder(recent), parent) << recent.relativePath.toStdString();
        EXPECT_EQ(recentEntryFolderPath(recent), shown) << recent.relativePath.toStdString();
    }
    // The limit is 32 characters with the dots counted: 40 become 29 plus three dots, and exactly
    // 32 stay whole.
    const QString forty(40, QLatin1Char('x'));
    EXPECT_EQ(shortenPeerName(forty), QString(29, QLatin1Char('x')) + QStringLiteral("..."));
    EXPECT_EQ(shortenPeerName(QString(32, QLatin1Char('y'))), QString(32, QLatin1Char('y')));
    EXPECT_EQ(recentActionLabel(RecentFileAction::trash), QStringLiteral("Moved to Trash"));
    EXPECT_EQ(recentActionIcon(RecentFileAction::openLocal), 0xe89e);
}

TEST(RecentDeviceGroups, PairedFirstInTheirOrderThenByFirstAppearanceAndThisComputerLast)
{
    FavoriteDevice laptop;
    laptop.fingerprint = QStringLiteral("cc");
    laptop.alias = QStringLiteral("Laptop");
    laptop.editedAlias = QStringLiteral("Work laptop");
    laptop.deviceType = DeviceType::windows;
    FavoriteDevice desk;
    desk.fingerprint = QStringLiteral("bb");
    desk.alias = QStringLiteral("Desk");
    desk.deviceType = DeviceType::mac;

    // Device "dd" is known from this upload alone, yet it gets a group, and that group stands
    // before "ee" from the history.
    ActiveUpload upload;
    upload.sender.fingerprint = QStringLiteral("dd");
    upload.sender.alias = QStringLiteral("Phone");
    upload.sender.deviceType = DeviceType::android;
    // "CC" here and "cc" on the paired laptop are one device: letter case is ignored and the group
    // keeps the history's spelling. Entry "x" was recorded under "old", but its group takes the
    // paired name Desk.
    const QList<RecentFileEntry> history { entry("x", RecentFileDirection::outgoing, DeviceType::mac, "bb",
                                               "old"),
        entry("y", RecentFileDirection::local, DeviceType::unknown),
        entry("z", RecentFileDirection::incoming, DeviceType::linux, "ee", "Tower"),
        entry("w", RecentFileDirection::outgoing, DeviceType::windows, "CC", "Laptop") };

    const QList<RecentDeviceGroup> groups = recentDeviceGroups({ upload }, history, { laptop, desk });
    const QList<RecentDeviceGroup> expected {
        { QStringLiteral("CC"), QStringLiteral("Work laptop"), DeviceType::windows },
        { QStringLiteral("bb"), QStringLiteral("Desk"), DeviceType::mac },
        { QStringLiteral("dd"), QStringLiteral("Phone"), DeviceType::android },
        { QStringLiteral("ee"), QStringLiteral("Tower"), DeviceType::linux },
        { std::nullopt, QStringLiteral("This Device"), DeviceType::mac },
    };
    EXPECT_EQ(groups, expected);
    EXPECT_TRUE(isInGroup(history[1], groups[4]));
    EXPECT_FALSE(isInGroup(history[1], groups[1]));
    EXPECT_TRUE(isInGroup(history[3], groups[0]));
}

TEST(RecentDeviceGroups, TheKeptFilterIsFoundAgainOrDropped)
{
    const RecentDeviceGroup a { QStringLiteral("aa"), QStringLiteral("A"), DeviceType::mac };
    const RecentDeviceGroup b { QStringLiteral("bb"), QStringLiteral("B"), DeviceType::mac };
    const RecentDeviceGroup self { std::nullopt, QStringLiteral("This Device"), DeviceType::mac };
    struct Case {
        const char* name;
        HistoryDeviceSelection kept;
        QList<RecentDeviceGroup> groups;
        HistoryDeviceSelection expected;
    };
    // A selection holds the index, the number of groups at that time, the id and the name. In the
    // second row the count of 1 means the device was chosen for being alone, so the choice is
    // dropped although the device still stands at index 0. With a count of 2 the id is looked up
    // again, and "aa" is followed from 0 to 1.
    const Case cases[] = {
        { "a single device is chosen by itself", {}, { a }, { 0, 1, a.id, a.name } },
        { "chosen only as the only one, dropped when a second appears", { 0, 1, a.id, a.name }, { a, b },
            {} },
        { "a chosen device is found again where it moved", { 0, 2, a.id, a.name }, { b, a },
            { 1, 2, a.id, a.name } },
        { "this computer's group is found by its missing id", { 1, 2, std::nullopt, self.name }, { self, a },
            { 0, 2, std::nullopt, self.name } },
        { "a device that left drops the filter", { 0, 2, b.id, b.name }, { a, self }, {} },
        { "no group, nothing", { 0, 2, a.id, a.name }, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(restoreHistoryDeviceSelection(c.kept, c.groups), c.expected);
    }
}

} // namespace
} // namespace wendaro

namespace wendaro {
namespace {

TEST(RecentSelection, TheModeEndsWithItsLastEntryAndAFullInversion)
{
    // enter() and exit() answer whether the mode changed; toggle() and invert() answer whether it
    // ended.
    RecentSelection selection;
    EXPECT_FALSE(selection.exit());
    EXPECT_TRUE(selection.enter(QStringLiteral("a")));
    EXPECT_FALSE(selection.toggle(QStringLiteral("b")));
    EXPECT_EQ(selection.ids(), (QSet<QString> { "a", "b" }));
    EXPECT_FALSE(selection.toggle(QStringLiteral("a")));
    EXPECT_TRUE(selection.toggle(QStringLiteral("b")));
    EXPECT_FALSE(selection.active());

    // A mode entered without an entry is active with nothing selected. What ends it is a change
    // that leaves the selection empty, such as inverting three out of three.
    EXPECT_TRUE(selection.enter());
    EXPECT_TRUE(selection.ids().isEmpty());
    selection.selectAll({ "a", "b", "c" });
    EXPECT_TRUE(selection.invert({ "a", "b", "c" }));
    EXPECT_FALSE(selection.active());

    selection.enter(QStringLiteral("a"));
    EXPECT_FALSE(selection.invert({ "a", "b" }));
    EXPECT_EQ(selection.ids(), QSet<QString> { "b" });
    EXPECT_TRUE(selection.exit());
}

} // namespace
} // namespace wendaro
