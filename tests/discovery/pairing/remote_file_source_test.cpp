/*
 * Drives a RemoteFileSource against a scripted host and checks what it sends, what lands in the
 * recent-file history and how failures of the host reach the caller. The handler looks into
 * `routes` first and falls back to canned success answers, so a test sets a route before the call
 * that is to meet it. History entries may arrive after the call that causes them, which is why the
 * tests spin until the expected count is there before they compare entries.
 */
#include "core/files/unsupported_operation_error.h"
#include "core/paired/favorite_devices_notifier.h"
#include "discovery/pairing/client_paired_connection.h"
#include "discovery/pairing/pairing_client_fixture.h"
#include "transfers/api/remote_api_exception.h"
#include "transfers/remote/remote_file_source.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Builds the JSON of one entry under root `r`. The name is the part after the last slash, so
// `docs/sub` is named `sub`. Size and null go in without quotes to stay JSON literals: a `file`
// gets 5, other kinds get null. All four values go into one arg() call, which substitutes in a
// single pass, so a path that itself holds `%2` is not replaced again.
QByteArray entryJson(const QString& path, const QString& kind = QStringLiteral("file"))
{
    const QString name = path.section(QLatin1Char('/'), -1);
    return QStringLiteral(
        R"({"rootId":"r","relativePath":"%1","name":"%2","kind":"%3","extension":"","sizeBytes":%4})")
        .arg(path, name, kind, kind == QLatin1String("file") ? QStringLiteral("5") : QStringLiteral("null"))
        .toUtf8();
}

// Follows the same root and name rule as entryJson, so that what a test passes in and what the
// host answers describe entries alike.
FileEntryDto entry(const QString& path, FileEntryKind kind = FileEntryKind::file)
{
    return FileEntryDto(QStringLiteral("r"), path, path.section(QLatin1Char('/'), -1), kind, QString());
}

// Bytes of one piece.
class OnePiece : public ByteStream {
public:
    explicit OnePiece(QByteArray data)
        : m_data(std::move(data))
    {
    }
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        // Empty data marks the end, so a stream built without bytes ends on the first call.
        if (m_data.isEmpty())
            co_return std::nullopt;
        // A moved-from QByteArray has no promised content, so exchange puts an empty one in its
        // place for the check above to find on the next call.
        co_return std::exchange(m_data, QByteArray());
    }
    QCoro::Task<void> close() override { co_return; }

private:
    QByteArray m_data;
};

struct RemoteFileSourceTest : ::testing::Test {
    RemoteFileSourceTest()
    {
        // Each route answers what a host would; a test overrides single routes.
        fixture.host.handler = [this](const FakePeerServer::Request& request) {
            const QByteArray path = request.path();
            // Routes match the whole path, while the fallbacks below look only at how it ends.
            if (auto special = routes.find(path); special != routes.end())
                return special->second;
            if (path.endsWith("/entry/rename"))
                return answerWith(200, entryJson("docs/new.txt"));
            if (path.endsWith("/folder/create"))
                return answerWith(200, entryJson("docs/sub", "directory"));
            if (path.endsWith("/upload/content")) {
                // The id is cut out of the query: 7 is the length of `fileId=`, and the split
                // stops at the next `&`, so `fileId=f1&x=y` gives `f1`. The answer then names
                // `docs/f1`, by which a test can tell the uploads apart in the history.
                const QByteArray fileId
                    = request.target.mid(request.target.indexOf("fileId=") + 7).split('&').first();
                return answerWith(200, entryJson("docs/" + QString::fromUtf8(fileId)));
            }
            if (path.endsWith("/list"))
                return answerWith(200, R"({"entries":[],"truncated":false})");
            // Paths without a route or fallback, such as /upload/prepare and /roots, fail here, so
            // a test that needs them must set the route itself.
            return answerWith(500, "");
        };
    }

    // The id is passed twice because the prepare answers in these tests use the file id as the
    // token too. The size 5 is the length of `hello`.
    FileEntryDto upload(RemoteFileSource& source, const QString& session, const QString& fileId)
    {
        return runTask(source.uploadFile(
            session, fileId, fileId, "text/plain", 5, std::make_unique<OnePiece>("hello"), {}, nullptr));
    }

    // Must stay declared before `source`, whose initializer reads the container, device and
    // favorite from it; members are built in declaration order and destroyed in reverse.
    PairingClientFixture fixture;
    // Consulted at each request and not used up by it: an answer holds until the test assigns
    // another to the same path.
    std::map<QByteArray, FakePeerServer::Answer> routes;
    // Reconnecting as the sources of paired devices do.
    RemoteFileSource source { fixture.container(), fixture.device(), fixture.favorite(),
        [this](RemoteApiClient& client, Device device) {
            return ensurePairedAndFetchRoots(fixture.container(), client, std::move(device));
        } };
    // The id is the `rootId` of the entries above, and the name is what the history must show as
    // rootDisplayName.
    const FileRootDto root { QStringLiteral("r"), QStringLiteral("Documents"), std::nullopt };
};

TEST_F(RemoteFileSourceTest, ChangesAreRecordedAsOutgoingAndReadsAreNot)
{
    EXPECT_EQ(source.displayName(), QStringLiteral("Office"));
    EXPECT_FALSE(source.isLocal());

    runTask(source.list("r", "docs", nullptr));
    EXPECT_TRUE(fixture.history().isEmpty());

    EXPECT_EQ(runTask(source.rename(root, entry("docs/old.txt"), "new.txt")).relativePath, "docs/new.txt");
    runTask(source.createFolderIn(root, "docs", "sub"));
    // The two deletions differ in the token sent and in the mode answered: the first must be
    // recorded as trash, the second as delete_.
    routes["/zelcor/remote/wendaro/entry/delete"]
        = answerWith(200, R"({"deletedPath":"docs/a","mode":"trash"})");
    runTask(source.deleteItem(root, entry("docs/a"), std::nullopt));
    // Trashing was impossible and the user agreed to delete for good.
    routes["/zelcor/remote/wendaro/entry/delete"]
        = answerWith(200, R"({"deletedPath":"docs/b","mode":"permanent"})");
    runTask(source.deleteItem(root, entry("docs/b"), QStringLiteral("kjyus-akpgeyxzj")));
    EXPECT_TRUE(fixture.host.requests.last().body.contains(R"("permanentRetryToken":"kjyus-akpgeyxzj")"));
    runVoidTask(source.recordDownload(root, entry("docs/c")));
    runVoidTask(source.recordSave(root, entry("docs/c"), "/tmp/c"));

    // Six is one rename, one folder, two deletions, one download and one save; the listing adds
    // none. The loop below indexes the history up to 5, so the test has to stop here if fewer
    // arrive.
    ASSERT_TRUE(spinUntil([&] { return fixture.history().size() == 6; }));
    struct Expected {
        RecentFileAction action;
        QString path;
        bool isFolder;
        std::optional<QString> oldPath;
        std::optional<QString> localPath;
    };
    const Expected expected[] = {
        // newest first
        { RecentFileAction::save, "docs/c", false, std::nullopt, "/tmp/c" },
        { RecentFileAction::download, "docs/c", false, std::nullopt, std::nullopt },
        { RecentFileAction::delete_, "docs/b", false, std::nullopt, std::nullopt },
        { RecentFileAction::trash, "docs/a", false, std::nullopt, std::nullopt },
        { RecentFileAction::createFolder, "docs/sub", true, std::nullopt, std::nullopt },
        { RecentFileAction::rename, "docs/new.txt", false, "docs/old.txt", std::nullopt },
    };
    for (int i = 0; i < 6; ++i) {
        const RecentFileEntry& got = fixture.history()[i];
        EXPECT_EQ(got.action, expected[i].action) << i;
        EXPECT_EQ(got.relativePath, expected[i].path) << i;
        EXPECT_EQ(got.isFolder, expected[i].isFolder) << i;
        EXPECT_EQ(got.oldRelativePath, expected[i].oldPath) << i;
        EXPECT_EQ(got.localPath, expected[i].localPath) << i;
        EXPECT_EQ(got.direction, RecentFileDirection::outgoing) << i;
        EXPECT_EQ(got.peerAlias, QStringLiteral("Office")) << i;
        EXPECT_EQ(got.peerFingerprint, hostSideIdentity().certificateHash) << i;
        EXPECT_EQ(got.rootDisplayName, QStringLiteral("Documents")) << i;
    }
}

TEST_F(RemoteFileSourceTest, UploadSessionsAreRecordedUntilTheirLastFile)
{
    routes["/zelcor/remote/wendaro/upload/prepare"]
        = answerWith(200, R"({"sessionId":"s1","files":{"f1":{"token":"f1","targetName":"a"}}})");
    // The session now waits for f1. The second prepare answers with the same session id and only
    // f2, and the pending set must become the union of both rather than just f2.
    runTask(source.prepareUpload(root, "docs", {}, {}, std::nullopt));
    // A retry after a conflict decision adds to the same session.
    routes["/zelcor/remote/wendaro/upload/prepare"]
        = answerWith(200, R"({"sessionId":"s1","files":{"f2":{"token":"f2","targetName":"b"}}})");
    runTask(source.prepareUpload(root, "docs", {}, {}, QStringLiteral("s1")));
    EXPECT_TRUE(fixture.host.requests.last().body.contains(R"("sessionId":"s1")"));
    EXPECT_EQ(source.uploadSessions().value("s1").pendingFileIds, (QSet<QString> { "f1", "f2" }));

    // Each finished upload takes its id off the pending set. After f1 the set still holds f2, so
    // the session stays; f2 empties it and the session goes.
    upload(source, "s1", "f1");
    EXPECT_TRUE(source.uploadSessions().contains("s1"));
    upload(source, "s1", "f2");
    EXPECT_FALSE(source.uploadSessions().contains("s1"));
    upload(source, "elsewhere", "f9"); // not prepared here: stored, not recorded

    ASSERT_TRUE(spinUntil([&] { return fixture.history().size() == 2; }));
    // The condition is never true, so this spins for the full 100 ms and gives a wrongly recorded
    // third entry time to show up before the count is checked again. The false result is expected
    // and ignored.
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(fixture.history().size(), 2);
    EXPECT_EQ(fixture.history()[0].action, RecentFileAction::upload);
    // Newest comes first, so f2, uploaded last, stands at index 0.
    EXPECT_EQ(fixture.history()[0].relativePath, QStringLiteral("docs/f2"));
    EXPECT_EQ(fixture.history()[1].relativePath, QStringLiteral("docs/f1"));
    EXPECT_EQ(fixture.history()[0].rootDisplayName, QStringLiteral("Documents"));
}

TEST_F(RemoteFileSourceTest, CancelForgetsTheSessionEvenWhenTheHostFails)
{
    routes["/zelcor/remote/wendaro/upload/prepare"]
        = answerWith(200, R"({"sessionId":"s1","files":{"f1":{"token":"f1","targetName":"a"}}})");
    runTask(source.prepareUpload(root, "docs", {}, {}, std::nullopt));
    routes["/zelcor/remote/wendaro/upload/cancel"]
        = answerWith(409, apiError("session-invalid", "Unknown session"));
    try {
        runVoidTask(source.cancelUpload("s1"));
        FAIL() << "the host's failure must reach the caller";
    } catch (const RemoteApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("session-invalid"));
    }
    // The session was entered by prepareUpload, so an empty map shows that the 409 did not keep
    // it.
    EXPECT_TRUE(source.uploadSessions().isEmpty());
}

TEST_F(RemoteFileSourceTest, OpeningInPlaceIsRefusedWithoutAskingTheHost)
{
    try {
        runVoidTask(source.openLocal(root, entry("docs/a.txt")));
        FAIL() << "a remote file cannot be opened in place";
    } catch (const UnsupportedOperationError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Remote open is not supported"));
    }
    // No request at all reached the host, so the refusal is decided on this side.
    EXPECT_TRUE(fixture.host.requests.isEmpty());
}

TEST_F(RemoteFileSourceTest, RootsRefreshThePairingOrFailUnpaired)
{
    // `source` was built before this change, so the new alias it reports after roots() must have
    // come from the stored favorite.
    FavoriteDevice stored = fixture.favorite();
    stored.alias = QStringLiteral("Renamed Host");
    const FavoriteDeviceAction save = SaveFavoriteDeviceAction { stored };
    runVoidTask(fixture.container().read(favoriteDevicesProvider).dispatch(save));

    routes["/zelcor/remote/wendaro/roots"] = answerWith(200,
        R"({"roots":[{"id":"r","name":"Documents","modifiedMs":null}],"canWrite":true,"deletesUseTrash":false})");
    const FileRootsResult result = runTask(source.roots());
    EXPECT_EQ(result.roots.size(), 1);
    EXPECT_TRUE(result.canWrite);
    EXPECT_EQ(source.favorite().alias, QStringLiteral("Renamed Host"));

    // The host forgot this device: nothing is listed, the user is told, and a new pair
    // request is offered once, 2 s later.
    routes["/zelcor/remote/wendaro/roots"] = answerWith(401, apiError("unpaired", "Unpaired devices"));
    routes["/zelcor/remote/pair"] = answerWith(403, apiError("declined", "Pairing request declined"));
    // Kept to show that a failed roots() leaves the favorite of the source as it was.
    const FavoriteDevice before = source.favorite();
    QElapsedTimer clock;
    // Started before the call, so the time the host takes to answer can only lengthen the measured
    // span.
    clock.start();
    try {
        runTask(source.roots());
        FAIL() << "roots must fail";
    } catch (const RemoteApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("unpaired"));
        EXPECT_EQ(error.message(), QStringLiteral("Devices are not paired"));
        EXPECT_EQ(error.details().toJsonText(), "{}");
    }
    EXPECT_EQ(source.favorite(), before);
    EXPECT_EQ(fixture.notices, QStringList { "error: Office: Devices are not paired" });
    ASSERT_TRUE(spinUntil([&] { return !fixture.confirmations.isEmpty(); }, std::chrono::seconds(5)));
    // 1900 rather than 2000 leaves 100 ms of room for a timer that fires a little early.
    EXPECT_GE(clock.elapsed(), 1900);
    // The prompt records the alias of the Device it is handed, `Host`, not the `Office` shown in
    // the notices.
    EXPECT_EQ(fixture.confirmations, QStringList { "Host" });
    // confirmAnswer is true by default, so the request really goes out to /pair; the last notice
    // carries the message of its 403 answer.
    ASSERT_TRUE(spinUntil([&] { return fixture.notices.size() == 3; }));
    EXPECT_EQ(fixture.notices.last(), QStringLiteral("error: Office: Pairing request declined"));
}

} // namespace
} // namespace wendaro
