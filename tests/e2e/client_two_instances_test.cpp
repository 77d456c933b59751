// Two instances on loopback, each with its own identity, preferences and server: A pairs
// with B (B's user approving), then browses and changes B's shared folder through the
// remote file source; both histories see every change from their own side.

#include "core/paired/favorite_devices_notifier.h"
#include "core/platform/linux_platform_services.h"
#include "core/platform/platform_channel.h"
#include "core/settings/settings_notifier.h"
#include "discovery/pairing/client_paired_connection.h"
#include "discovery/pairing/client_pairing_hooks.h"
#include "discovery/pairing/client_pairing_service.h"
#include "e2e/two_instances.h"
#include "hosting/roots/shared_folder_editing.h"
#include "hosting/routes/host_pairing_handlers.h"
#include "hosting/server/server_notifier.h"
#include "hosting/support/host_discovery_script.h"
#include "transfers/api/remote_api_exception.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Reads until next() returns nothing. The stream is taken by reference, so the caller must keep it
// alive until this task is done.
QCoro::Task<QStringList> treePaths(FileEntryStream& stream)
{
    QStringList paths;
    while (std::optional<FileEntryDto> file = co_await stream.next())
        paths.append(file->relativePath);
    co_return paths;
}

// One long test on purpose: each part builds on the pairing, files and history entries that the
// parts before it left behind.
TEST(ClientTwoInstances, PairBrowseChangeAndRepairAfterTheHostForgetsUs)
{
    macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
    Instance a(clientSideIdentity(), QStringLiteral("Laptop"), 41290);
    Instance b(hostSideIdentity(), QStringLiteral("Desktop"), 41291);
    // The pairing checks below compare port 41290, so both servers must really have got the ports
    // they asked for.
    ASSERT_EQ(a.port, 41290);
    ASSERT_EQ(b.port, 41291);

    const QString shared = testRoot() + QStringLiteral("/b-shared");
    // The plus sign tests how paths are encoded on the way to the host, since form decoding of a
    // query turns a bare plus into a space.
    ASSERT_TRUE(writeFile(shared + "/docs/a+b.txt", "plus"));
    ASSERT_TRUE(writeFile(shared + "/docs/deep/c.txt", "deep"));
    ASSERT_TRUE(writeFile(shared + "/old.txt", "old"));
    runVoidTask(addSharedFolderPath(b.container->read(settingsProvider), shared));
    ASSERT_EQ(b.container->read(settingsProvider).state().sharedRoots.size(), 1);

    // Pairing: each side stores the other, and each one's pairId is the other's own id.
    const std::optional<FavoriteDevice> paired
        = runTask(a.container->read(pairingServiceProvider).sendPairRequest(b.asPeer(), false),
            std::chrono::seconds(30));
    ASSERT_TRUE(paired);
    // The sizes are asserted, not just expected, because the lines below index the first entry of
    // each list.
    ASSERT_EQ(a.favorites().size(), 1);
    ASSERT_EQ(b.favorites().size(), 1);
    EXPECT_EQ(a.favorites()[0].fingerprint, hostSideIdentity().certificateHash);
    EXPECT_EQ(b.favorites()[0].fingerprint, clientSideIdentity().certificateHash);
    // A described itself by its running server.
    EXPECT_EQ(b.favorites()[0].alias, QStringLiteral("Laptop"));
    EXPECT_EQ(b.favorites()[0].port, 41290);
    EXPECT_EQ(a.favorites()[0].pairId, b.favorites()[0].id);
    EXPECT_EQ(b.favorites()[0].pairId, a.favorites()[0].id);

    // Browsing and changing B's folder.
    const std::optional<BrowseSession> session = runTask(connectPairedDevice(*a.container, b.asPeer()));
    ASSERT_TRUE(session);
    ASSERT_EQ(session->roots.size(), 1);
    EXPECT_TRUE(session->canWrite);
    FileSource& source = *session->source;
    const FileRootDto root = session->roots[0];
    EXPECT_EQ(root.name, QStringLiteral("b-shared"));

    const FileListDto top = runTask(source.list(root.id, "", nullptr));
    // A listing covers one level: docs and old.txt, without the files inside docs.
    ASSERT_EQ(top.entries.size(), 2);
    EXPECT_EQ(top.entries[0].name, QStringLiteral("docs")); // folders first
    const FileListDto docs = runTask(source.list(root.id, "docs", nullptr));
    ASSERT_EQ(docs.entries.size(), 2);
    // The folder deep takes index 0, so a+b.txt is at index 1; the deletion further down uses this
    // same entry.
    EXPECT_EQ(docs.entries[1].relativePath, QStringLiteral("docs/a+b.txt"));

    // The stream is owned here and has to outlive the treePaths task that reads from it.
    std::unique_ptr<FileEntryStream> tree = runTask(source.tree(root, top.entries[0], nullptr));
    QStringList files = runTask(treePaths(*tree));
    // Sorted because the test does not depend on the order in which the tree is walked.
    files.sort();
    EXPECT_EQ(files, (QStringList { "docs/a+b.txt", "docs/deep/c.txt" }));

    // Built by hand instead of taken from a listing; the size 4 matches the four bytes of "deep"
    // written above.
    const FileEntryDto deep
        = FileEntryDto(root.id, "docs/deep/c.txt", "c.txt", FileEntryKind::file, "txt", 4);
    FileContentStream content
        = runTask(source.readContent(root, deep, FileContentPurpose::download, nullptr));
    EXPECT_EQ(content.length, 4);
    QByteArray bytes;
    // The content has to be read to its end, or the host would have no finished download to
    // record.
    while (std::optional<QByteArray> chunk = runTask(content.chunks->next()))
        bytes += *chunk;
    EXPECT_EQ(bytes, "deep");
    // The host records a download once its last byte went out.
    ASSERT_TRUE(spinUntil([&] { return b.history().size() == 1; }));
    // A download enters only the host's history; A's stays empty until it changes something.
    EXPECT_TRUE(a.history().isEmpty());

    // Folders come first, so index 1 of the top listing is old.txt.
    const FileEntryDto renamed = runTask(source.rename(root, top.entries[1], "new.txt"));
    EXPECT_EQ(renamed.relativePath, QStringLiteral("new.txt"));
    EXPECT_TRUE(QFile::exists(shared + "/new.txt"));
    const FileEntryDto folder = runTask(source.createFolderIn(root, "docs", "made"));
    EXPECT_TRUE(QFileInfo(shared + "/docs/made").isDir());
    // To the trash; where this machine has none, permanently with the token the host gave.
    DeleteEntryResponseDto deleted;
    try {
        // Without a token the host is asked for its trash. Any failure other than
        // "trash-unavailable" ends the test in the handler below.
        deleted = runTask(source.deleteItem(root, docs.entries[1], std::nullopt));
    } catch (const RemoteApiException& error) {
        ASSERT_EQ(error.code(), QStringLiteral("trash-unavailable"));
        const JsonValue* token = error.details().member(u"permanentRetryToken");
        ASSERT_TRUE(token);
        deleted = runTask(source.deleteItem(root, docs.entries[1], token->toString()));
    }
    EXPECT_FALSE(QFile::exists(shared + "/docs/a+b.txt"));

    // Checks that every entry points in the given direction and returns the actions in the
    // history's own order.
    const auto actionsOf = [](const QList<RecentFileEntry>& history, RecentFileDirection direction) {
        QList<RecentFileAction> actions;
        for (const RecentFileEntry& entry : history) {
            EXPECT_EQ(entry.direction, direction);
            actions.append(entry.action);
        }
        return actions;
    };
    // The reply's mode tells which way the file went, so the expected action fits machines with
    // and without a trash.
    const RecentFileAction deletion
        = deleted.mode == QLatin1String("trash") ? RecentFileAction::trash : RecentFileAction::delete_;
    // Newest first, the reverse of the order in which the changes were made: rename, create
    // folder, delete.
    const QList<RecentFileAction> changes { deletion, RecentFileAction::createFolder,
        RecentFileAction::rename };
    // A has its three changes; B has the same three and the earlier download, which is the oldest
    // and so comes last in its list.
    ASSERT_TRUE(spinUntil([&] { return a.history().size() == 3 && b.history().size() == 4; }));
    EXPECT_EQ(actionsOf(a.history(), RecentFileDirection::outgoing), changes);
    EXPECT_EQ(actionsOf(b.history(), RecentFileDirection::incoming),
        changes + QList { RecentFileAction::download });
    // Index 2 is the rename in both histories: the last of A's three entries and the last but one
    // of B's four.
    EXPECT_EQ(a.history()[2].oldRelativePath, QStringLiteral("old.txt"));
    EXPECT_EQ(b.history()[2].peerFingerprint, clientSideIdentity().certificateHash);

    // B forgets A: the roots fail as unpaired, and 2 s later A offers a new pair request.
    const FavoriteDeviceAction forget = RemoveFavoriteDeviceAction { clientSideIdentity().certificateHash };
    runVoidTask(b.container->read(favoriteDevicesProvider).dispatch(forget));
    QElapsedTimer clock;
    // Started before the failing call, so the time measured below includes that call as well as
    // the delay.
    clock.start();
    try {
        runTask(source.roots());
        ADD_FAILURE() << "roots must fail";
    } catch (const RemoteApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("unpaired"));
    }
    EXPECT_EQ(a.errors, QStringList { "Desktop: Devices are not paired" });
    // The error is reported at once but the offer is not, so at this point there must be no
    // confirmation yet.
    EXPECT_TRUE(a.confirmations.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return !a.confirmations.isEmpty(); }, std::chrono::seconds(5)));
    // The delay is 2 s; the bound of 1900 ms leaves 100 ms for timer inaccuracy, while the 5 s
    // limit above catches an offer that never comes.
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_EQ(a.confirmations, QStringList { "Desktop" });
    Q_UNUSED(folder);
}

} // namespace
} // namespace wendaro
