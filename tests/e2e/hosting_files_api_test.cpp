// A paired peer with its own certificate browses and changes this computer's shared root
// over TLS on loopback, as a phone on the network would.

#include "core/platform/linux_platform_services.h"
#include "core/platform/platform_channel.h"
#include "core/records/files_api/file_list_dto.h"
#include "core/records/files_api/file_root_dto.h"
#include "core/records/files_api/file_tree_event_dto.h"
#include "core/settings/settings_notifier.h"
#include "hosting/files/nested_folders.h"
#include "hosting/files/stalling_file_system.h"
#include "hosting/http/test_tls_client.h"
#include "hosting/routes/files_api_fixture.h"
#include "hosting/server/server_test_fixture.h"
#include "support/captured_log.h"

#include <QRandomGenerator>
#include <QScopeGuard>

using namespace wendaro;
using namespace wendaro::testing;

namespace {

// Puts the files API of the base fixture on a TLS port with one shared root, "r1", shown as
// "share". The helpers send real requests to that port and wait for the answer, while the tests
// look at the folder and the history directly to see what a request did.
class HostingFilesApi : public FilesApiTest {
protected:
    HostingFilesApi()
    {
        SharedRoot root { QStringLiteral("r1"), QStringLiteral("share"), rootPath(),
            QDateTime::currentDateTimeUtc(), std::nullopt };
        // The root is stored before the server listens, so no request can meet settings without
        // it.
        runVoidTask(m_container->read(settingsProvider).setSharedRoots({ root }));
        m_port = listen();
    }

    PeerAnswer peer(const QByteArray& method, const QString& target, const QByteArray& body = {},
        const TestTlsIdentity& identity = clientIdentity())
    {
        // The certificate tells the server who is calling; a caller can hand in another identity
        // to appear as somebody else.
        return peerRequest(method, m_port, target, body, &identity);
    }

    PeerAnswer peerGet(const QString& route, const QList<QPair<QString, QString>>& query)
    {
        return peer("GET", route + queryText(query));
    }

    PeerAnswer list(const QString& path)
    {
        return peerGet(QStringLiteral("/zelcor/remote/wendaro/list"),
            { { "pairId", kPairId }, { "rootId", "r1" }, { "path", path } });
    }

    // Prepare and send one file; answers the content answer.
    PeerAnswer uploadFile(const QString& name, const QByteArray& content, const QString& policy = QString())
    {
        // The policy is keyed by the file's id, not its name. Sending "second" as upload.bin with
        // keepBoth prepares a file "f" of size 6 with the policies {"f":"keepBoth"}; without a
        // policy the map is empty and a name conflict stays undecided.
        const QString policies
            = policy.isEmpty() ? QStringLiteral("{}") : QStringLiteral(R"({"f":"%1"})").arg(policy);
        const PeerAnswer prepared = peer("POST", QStringLiteral("/zelcor/remote/wendaro/upload/prepare"),
            QStringLiteral(
                R"({"pairId":"%1","rootId":"r1","parentPath":"","files":[{"id":"f","name":"%2","size":%3}],"conflictPolicies":%4})")
                .arg(QString::fromLatin1(kPairId), name)
                .arg(content.size())
                .arg(policies)
                .toUtf8());
        // A refused prepare gives no token to send content with, so its answer is returned as it
        // is and the caller checks the refusal like any other result.
        if (prepared.status != 200) {
            return prepared;
        }
        const auto dto = fromJsonText<PrepareUploadResponseDto>(prepared.body);
        lastSessionId = dto.sessionId;
        return peer("POST", contentTarget(dto.sessionId, "f", dto.files.value("f").token), content);
    }

    QList<RecentFileEntry> recentFiles() { return m_container->read(recentFilesProvider).state(); }

    quint16 m_port = 0;
    // Session of the last upload whose prepare succeeded; a refused one leaves the earlier value
    // in place.
    QString lastSessionId;
};

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so a failing comparison can be repeated.
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

} // namespace

TEST_F(HostingFilesApi, APairedPeerBrowsesAndChangesTheRootAndEveryChangeIsInTheHistory)
{
    makeFolder("many");
    // 2500 files are more than the 2000 a listing is expected to give. The numbers are padded to
    // four digits, as in f0007.txt, so that name order is number order and the first entry is
    // known.
    for (int i = 0; i < 2500; ++i) {
        QFile(pathOf(QStringLiteral("many/f%1.txt").arg(i, 4, 10, QLatin1Char('0'))))
            .open(QIODevice::WriteOnly);
    }
    // The 17 extra bytes make the length odd, so a transfer in blocks of 1024 bytes or a larger
    // power of two ends with a partial one.
    const QByteArray movie = randomBytes(5 * 1024 * 1024 + 17);
    writeFile("docs/movie.mp4", movie);
    writeFile("docs/notes.txt", "old notes");

    const PeerAnswer roots
        = peerGet(QStringLiteral("/zelcor/remote/wendaro/roots"), { { "pairId", kPairId } });
    ASSERT_EQ(roots.status, 200) << roots.body.toStdString();
    EXPECT_EQ(fromJsonText<FileRootsResponseDto>(roots.body).roots.value(0).name, QStringLiteral("share"));

    const auto many = fromJsonText<FileListDto>(list(QStringLiteral("many")).body);
    // The listing is cut at 2000 entries and says so, instead of failing or dropping the rest
    // silently.
    EXPECT_EQ(many.entries.size(), 2000);
    EXPECT_TRUE(many.truncated);
    EXPECT_EQ(many.entries.first().name, QStringLiteral("f0000.txt"));

    const PeerAnswer tree = peerGet(QStringLiteral("/zelcor/remote/wendaro/tree"),
        { { "pairId", kPairId }, { "rootId", "r1" }, { "path", "docs" } });
    EXPECT_EQ(tree.status, 200);
    // One line for each of the two files in "docs" and one for the end. The last line is what
    // shows a complete walk, as the status alone does not tell whether it got to the end.
    EXPECT_EQ(tree.body.count('\n'), 3);
    EXPECT_TRUE(tree.body.endsWith("{\"type\":\"done\",\"entry\":null,\"code\":null,\"message\":null}\n"));

    const PeerAnswer download = peerGet(QStringLiteral("/zelcor/remote/wendaro/content"),
        { { "pairId", kPairId }, { "rootId", "r1" }, { "path", "docs/movie.mp4" } });
    EXPECT_EQ(download.status, 200);
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of content.
    EXPECT_TRUE(download.body == movie);

    // Uploads: new, conflicting without a decision, keep both, replace; then one canceled.
    const QByteArray upload = randomBytes(3 * 1024 * 1024);
    // The order of these uploads matters: the first creates upload.bin, and the following ones
    // conflict with it. Keep both writes "upload (2).bin" beside it, and replace then changes the
    // original name only.
    EXPECT_EQ(uploadFile(QStringLiteral("upload.bin"), upload).status, 200);
    EXPECT_TRUE(readFile("upload.bin") == upload);
    const PeerAnswer conflict = uploadFile(QStringLiteral("upload.bin"), "x");
    EXPECT_EQ(conflict.status, 409);
    EXPECT_EQ(conflict.field(QStringLiteral("code")).toString(), QStringLiteral("name-conflict"));
    EXPECT_EQ(uploadFile(QStringLiteral("upload.bin"), "second", QStringLiteral("keepBoth")).status, 200);
    EXPECT_EQ(readFile("upload (2).bin"), QByteArray("second"));
    EXPECT_EQ(uploadFile(QStringLiteral("upload.bin"), "replaced", QStringLiteral("replace")).status, 200);
    EXPECT_EQ(readFile("upload.bin"), QByteArray("replaced"));

    // This session is prepared but gets no content; canceling it must leave no file under the
    // announced name.
    const PeerAnswer prepared = peer("POST", QStringLiteral("/zelcor/remote/wendaro/upload/prepare"),
        R"({"pairId":"host-side-id","rootId":"r1","parentPath":"","files":[{"id":"f","name":"never.bin","size":4}]})");
    ASSERT_EQ(prepared.status, 200);
    const QString session = fromJsonText<PrepareUploadResponseDto>(prepared.body).sessionId;
    EXPECT_EQ(peer("POST", QStringLiteral("/zelcor/remote/wendaro/upload/cancel"),
                  QStringLiteral(R"({"pairId":"host-side-id","sessionId":"%1"})").arg(session).toUtf8())
                  .body,
        QByteArray(R"({"canceled":true})"));
    EXPECT_FALSE(exists("never.bin"));

    EXPECT_EQ(peer("POST", QStringLiteral("/zelcor/remote/wendaro/entry/rename"),
                  R"({"pairId":"host-side-id","rootId":"r1","path":"docs/notes.txt","newName":"todo.txt"})")
                  .status,
        200);
    EXPECT_EQ(peer("POST", QStringLiteral("/zelcor/remote/wendaro/folder/create"),
                  R"({"pairId":"host-side-id","rootId":"r1","parentPath":"docs","name":"Album"})")
                  .status,
        200);
    // The fixture's switch decides where the delete goes. The path is the name given by the rename
    // above, so the rename has to come first.
    useTrash = true;
    const PeerAnswer trashed = peer("POST", QStringLiteral("/zelcor/remote/wendaro/entry/delete"),
        R"({"pairId":"host-side-id","rootId":"r1","path":"docs/todo.txt"})");
    EXPECT_EQ(trashed.field(QStringLiteral("mode")).toString(), QStringLiteral("trash"));
    // Switched back, so that the next delete removes the file for good; the trash must then still
    // hold a single item.
    useTrash = false;
    const PeerAnswer deleted = peer("POST", QStringLiteral("/zelcor/remote/wendaro/entry/delete"),
        R"({"pairId":"host-side-id","rootId":"r1","path":"upload (2).bin"})");
    EXPECT_EQ(deleted.field(QStringLiteral("mode")).toString(), QStringLiteral("permanent"));
    EXPECT_FALSE(exists("upload (2).bin"));
    EXPECT_EQ(host().trashed.size(), 1);

    // Listings, trees and roots are not recorded; every change and the download are.
    ASSERT_TRUE(spinUntil([&] { return recentFiles().size() >= 8; }));
    // Counted by action, because the order in which the entries were recorded is not what is
    // checked.
    QMap<RecentFileAction, int> actions;
    for (const RecentFileEntry& entry : recentFiles()) {
        EXPECT_EQ(entry.direction, RecentFileDirection::incoming);
        EXPECT_EQ(entry.peerAlias, QStringLiteral("Anna's phone"));
        EXPECT_EQ(entry.rootDisplayName, QStringLiteral("share"));
        ++actions[entry.action];
    }
    // The counts add up to the 8 waited for above. The three uploads are the new one, keep both
    // and replace; the conflicting and the canceled one must leave no entry.
    const QMap<RecentFileAction, int> expected { { RecentFileAction::download, 1 },
        { RecentFileAction::upload, 3 }, { RecentFileAction::rename, 1 },
        { RecentFileAction::createFolder, 1 }, { RecentFileAction::trash, 1 },
        { RecentFileAction::delete_, 1 } };
    EXPECT_EQ(actions, expected);
}

TEST_F(HostingFilesApi, HostilePathsAreRefused)
{
    writeFile("inside.txt");
    QDir().mkpath(outsidePath());
    QFile secret(outsidePath() + QStringLiteral("/secret.txt"));
    // The file really exists outside the root, so a refusal below cannot come from a missing
    // target.
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    // Both links lie inside the root and point out of it, so their paths look harmless as text;
    // only resolving them shows where they lead.
    makeLink(outsidePath(), QStringLiteral("escape"));
    makeLink(outsidePath() + QStringLiteral("/secret.txt"), QStringLiteral("secret-link.txt"));

    struct Case {
        const char* name;
        QString route;
        QString encodedPath; // as it stands in the query
        int status;
        const char* code;
    };
    const QString content = QStringLiteral("/zelcor/remote/wendaro/content");
    const QString listRoute = QStringLiteral("/zelcor/remote/wendaro/list");
    // The first path decodes to ../outside/secret.txt, and %5C is a backslash. In the NUL case
    // inside.txt does exist, so a path cut off at the NUL would find it and answer 200. Every case
    // expects the same status and code, whatever the reason for the refusal.
    const Case cases[] = {
        { "dot-dot, encoded", content, QStringLiteral("%2E%2E%2Foutside%2Fsecret.txt"), 404,
            "entry-unavailable" },
        { "dot-dot inside a path", content, QStringLiteral("docs%2F..%2F..%2Foutside%2Fsecret.txt"), 404,
            "entry-unavailable" },
        { "absolute path", content, QUrl::toPercentEncoding(outsidePath() + QStringLiteral("/secret.txt")),
            404, "entry-unavailable" },
        { "backslash", content, QStringLiteral("..%5Coutside%5Csecret.txt"), 404, "entry-unavailable" },
        { "NUL byte", content, QStringLiteral("inside.txt%00.jpg"), 404, "entry-unavailable" },
        { "link to a file outside", content, QStringLiteral("secret-link.txt"), 404, "entry-unavailable" },
        { "through a link to a folder outside", content, QStringLiteral("escape%2Fsecret.txt"), 404,
            "entry-unavailable" },
        { "listing a link to a folder outside", listRoute, QStringLiteral("escape"), 404,
            "entry-unavailable" },
    };
    for (const Case& c : cases) {
        // The path is put into the query by hand and not through queryText, so the encoding
        // written in the table is the one that is sent.
        const PeerAnswer answer
            = peer("GET", c.route + QStringLiteral("?pairId=host-side-id&rootId=r1&path=") + c.encodedPath);
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body.toStdString();
        EXPECT_EQ(answer.field(QStringLiteral("code")).toString(), QLatin1String(c.code)) << c.name;
        // Neither the content nor the file name may appear, so the error text must not repeat the
        // requested path either.
        EXPECT_FALSE(answer.body.contains("secret")) << c.name;
    }
    const PeerAnswer rename = peer("POST", QStringLiteral("/zelcor/remote/wendaro/entry/rename"),
        R"({"pairId":"host-side-id","rootId":"r1","path":"../outside/secret.txt","newName":"x.txt"})");
    // Just a refusal is asked for here, not a certain code; that the file is still in its place is
    // the point.
    EXPECT_GE(rename.status, 400);
    EXPECT_TRUE(QFileInfo::exists(outsidePath() + QStringLiteral("/secret.txt")));
}

TEST_F(HostingFilesApi, AConnectionCutAnywhereInAnUploadBodyLeavesNoTemporaryFile)
{
    const QByteArray content = randomBytes(1024 * 1024);
    // The cuts fall before the first byte of the body, after one byte, after 204800 and one byte
    // before the end, at 1048575. The casts give the list a single element type.
    for (const qsizetype cutAt : { qsizetype(0), qsizetype(1), qsizetype(200 * 1024), content.size() - 1 }) {
        const ApiAnswer prepared = prepare({ upload("f", "cut.bin", content.size()) });
        ASSERT_EQ(prepared.status, 200);
        const auto dto = prepared.as<PrepareUploadResponseDto>();
        RawTlsClient client(m_port);
        ASSERT_TRUE(client.connect());
        // The head announces the full megabyte whatever is sent after it, so the server goes on
        // waiting for the rest when the connection goes.
        const QByteArray head = "POST "
            + contentTarget(dto.sessionId, "f", dto.files.value("f").token).toUtf8()
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\ncontent-length: " + QByteArray::number(content.size())
            + "\r\n\r\n";
        ASSERT_TRUE(client.sendAll(head + content.first(cutAt)));
        // Once the upload counts as receiving, the cut is sure to fall into a body the server has
        // begun to read. With no body byte sent there may be no such state to wait for.
        if (cutAt > 0) {
            ASSERT_TRUE(spinUntil([&] {
                const auto upload = activeUploads().state().value(dto.sessionId);
                return !upload.files.isEmpty() && upload.files[0].status == ActiveUploadFileStatus::receiving;
            })) << cutAt;
        }
        // Drops the connection at once instead of closing it in an orderly way.
        client.socket().abort();
        // The root was empty before, so an empty folder means that neither the target nor a
        // temporary file is left. It is polled because the server notices the cut only after a
        // while.
        ASSERT_TRUE(spinUntil([&] { return namesIn(QString()).isEmpty(); }))
            << "cut at " << cutAt << ": " << namesIn(QString()).join(' ').toStdString();
        // The reserved name has to be free again as well: the next round prepares the same
        // cut.bin.
        EXPECT_TRUE(spinUntil([&] { return m_controller->uploads().reservedTargetCount() == 0; })) << cutAt;
    }
    EXPECT_TRUE(recentFiles().isEmpty());
}

namespace {

// "share" holds a folder "slow" on a volume that stopped answering: its reads block, and so
// does the shell's query of its hidden names, each on a file worker, until the test releases
// them. A second shared folder, "other", answers as usual.
class StalledVolumeApi : public HostingFilesApi {
protected:
    StalledVolumeApi()
    {
        writeFile("slow/a.txt");
        QDir().mkpath(outsidePath());
        QFile other(outsidePath() + QStringLiteral("/b.txt"));
        EXPECT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("b");
        // The file system and the hidden-names query get the same canonical path, so a link in the
        // way to the test folder cannot make them miss the stalled one.
        const QString slow = QFileInfo(pathOf(QStringLiteral("slow"))).canonicalFilePath();
        m_stalling = std::make_shared<StallingFileSystem>(slow);
        fileSystem = m_stalling;
        const SharedRoot otherRoot { QStringLiteral("r2"), QStringLiteral("other"), outsidePath(), {},
            std::nullopt };
        // Everything is captured by value, because the function is kept and runs after this
        // constructor's locals are gone. The gate already exists here, as its member initializer
        // runs before the constructor body.
        adjustService = [slow, otherRoot, gate = m_hiddenNames](FileHostService& service) {
            // The list of roots is computed once, in the capture, before the assignment. Calling
            // service.roots() inside the new function would make it call itself.
            service.roots = [roots = service.roots() + QList<SharedRoot> { otherRoot }] { return roots; };
            stallHiddenNamesOf(service, slow, gate);
        };
    }

    ~StalledVolumeApi() override
    {
        // Releases both gates before the base fixture is torn down, so that no file worker stays
        // blocked when a test has ended early. A test may have released them already.
        m_stalling->release();
        m_hiddenNames->release();
    }

    // Builds the target without sending it, so that several calls can be started side by side and
    // finished later.
    static QString target(const QString& route, const QString& rootId, const QString& path)
    {
        return route
            + queryText({ { QStringLiteral("pairId"), QString::fromLatin1(kPairId) },
                { QStringLiteral("rootId"), rootId }, { QStringLiteral("path"), path } });
    }

    // The other shared folder is listed, read and walked as usual.
    void expectTheOtherFolderServed()
    {
        // The empty path names the shared folder itself.
        const PeerAnswer listed = peer("GET", target(kListRoute, QStringLiteral("r2"), QString()));
        EXPECT_EQ(listed.status, 200) << listed.body.toStdString();
        const auto listing = fromJsonText<FileListDto>(listed.body);
        ASSERT_EQ(listing.entries.size(), 1);
        EXPECT_EQ(listing.entries[0].name, QStringLiteral("b.txt"));
        EXPECT_FALSE(listing.truncated);
        const PeerAnswer read
            = peer("GET", target(kContentRoute, QStringLiteral("r2"), QStringLiteral("b.txt")));
        EXPECT_EQ(read.status, 200);
        EXPECT_EQ(read.body, QByteArray("b"));
        const PeerAnswer walked = peer("GET", target(kTreeRoute, QStringLiteral("r2"), QString()));
        EXPECT_EQ(walked.status, 200);
        EXPECT_TRUE(walked.body.contains("\"relativePath\":\"b.txt\""));
        EXPECT_TRUE(walked.body.endsWith(kDoneLine));
    }

    static constexpr const char* kDoneLine
        = "{\"type\":\"done\",\"entry\":null,\"code\":null,\"message\":null}\n";
    static inline const QString kListRoute = QStringLiteral("/zelcor/remote/wendaro/list");
    static inline const QString kContentRoute = QStringLiteral("/zelcor/remote/wendaro/content");
    static inline const QString kTreeRoute = QStringLiteral("/zelcor/remote/wendaro/tree");

    std::shared_ptr<StallingFileSystem> m_stalling;
    std::shared_ptr<StallingGate> m_hiddenNames = std::make_shared<StallingGate>();
};

} // namespace

// Each listing of the stalled folder holds two file workers, its read and the shell's query:
// two of them hold all four. The other shared folder is served all the same, and both
// listings answer in their time, truncated, while their reads are still blocked.
TEST_F(StalledVolumeApi, TwoListingsOfAStalledVolumeLeaveTheOtherSharedFolderServed)
{
    CapturedLog log;
    // A call is under way once it is constructed, and finish() waits for its answer, so both
    // listings can be stalled together.
    TestPeerCall first("GET", m_port, target(kListRoute, QStringLiteral("r1"), QStringLiteral("slow")));
    TestPeerCall second("GET", m_port, target(kListRoute, QStringLiteral("r1"), QStringLiteral("slow")));
    ASSERT_TRUE(spinUntil([&] { return m_stalling->stalledReads() == 2 && m_hiddenNames->stalled() == 2; }));

    expectTheOtherFolderServed();
    for (TestPeerCall* call : { &first, &second }) {
        const PeerAnswer answer = call->finish();
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        // The answer is still a 200: a.txt is missing because its read did not come back in time,
        // and the truncated mark tells the peer that the listing is incomplete.
        const auto listing = fromJsonText<FileListDto>(answer.body);
        EXPECT_TRUE(listing.truncated);
        EXPECT_TRUE(listing.entries.isEmpty());
    }
    // Still two blocked reads after both answers, which shows that the listings gave up waiting
    // and that the volume did not recover.
    EXPECT_EQ(m_stalling->stalledReads(), 2);
    EXPECT_EQ(log.text().count(QStringLiteral("A file read stalled and was left behind")), 2)
        << log.text().toStdString();
}

// A walk has no time of its own: walks of the stalled folder, one holding each file worker,
// wait until the volume answers, and the other shared folder is served while they do.
TEST_F(StalledVolumeApi, WalksWaitingOnAStalledVolumeLeaveTheOtherSharedFolderServed)
{
    std::vector<std::unique_ptr<TestPeerCall>> walks;
    for (int i = 0; i < 4; ++i) {
        walks.push_back(std::make_unique<TestPeerCall>(
            "GET", m_port, target(kTreeRoute, QStringLiteral("r1"), QStringLiteral("slow"))));
    }
    // The walks are held at the hidden-names query, one each, so four stalled queries mean that
    // all four workers are taken.
    ASSERT_TRUE(spinUntil([&] { return m_hiddenNames->stalled() == 4; }));

    expectTheOtherFolderServed();
    for (const auto& walk : walks) {
        EXPECT_FALSE(walk->isFinished());
    }
    // Both gates have to open: past the hidden names a walk still has to read the folder, which
    // would block on the other one.
    m_hiddenNames->release();
    m_stalling->release();
    for (const auto& walk : walks) {
        const PeerAnswer answer = walk->finish();
        EXPECT_EQ(answer.status, 200);
        // The path is told from the shared root, not from the folder asked for, hence "slow/" in
        // front.
        EXPECT_TRUE(answer.body.contains("\"relativePath\":\"slow/a.txt\"")) << answer.body.toStdString();
        EXPECT_TRUE(answer.body.endsWith(kDoneLine));
    }
}

// The roots answer does not wait for a root whose volume does not answer: it tells that root's
// modification time as unknown, and the access that comes late is given back.
TEST_F(StalledVolumeApi, TheRootsAnswerWhileARootsVolumeDoesNotAnswer)
{
    auto gate = std::make_shared<StallingGate>();
    // Wraps the function set by the fixture instead of replacing it, so that the second root stays
    // in place.
    adjustService = [stalled = adjustService, gate](FileHostService& service) {
        stalled(service);
        // The earlier function is kept in the capture and still opens both roots; r1 merely has to
        // pass the gate first.
        service.openRootAccess = [open = service.openRootAccess, gate](SharedRoot root) {
            return root.id == QLatin1String("r1") ? accessPastGate(gate, open, std::move(root))
                                                  : open(std::move(root));
        };
    };
    const PeerAnswer answer
        = peerGet(QStringLiteral("/zelcor/remote/wendaro/roots"), { { "pairId", kPairId } });
    EXPECT_EQ(answer.status, 200);
    const auto roots = fromJsonText<FileRootsResponseDto>(answer.body).roots;
    ASSERT_EQ(roots.size(), 2);
    EXPECT_EQ(roots[0].id, QStringLiteral("r1"));
    EXPECT_FALSE(roots[0].modifiedMs.has_value());
    EXPECT_TRUE(roots[1].modifiedMs.has_value());
    EXPECT_EQ(gate->stalled(), 1);

    // The count is taken while the access to r1 still waits at the gate. After the release exactly
    // one more is opened, and none may stay open, although the answer that wanted it has long been
    // sent.
    const int opened = host().accessesOpened;
    gate->release();
    EXPECT_TRUE(spinUntil([&] { return host().accessesOpened == opened + 1 && host().openAccesses == 0; }));
}

namespace {

// The files API as the program builds it, over TLS: the settings' roots reached through the
// Linux shell's bookmarks, its hidden-names query and the real file system.
class HostingDefaultFilesApi : public ::testing::Test {
protected:
    // Each initializer uses the members before it. The preferences file gets the folder's name
    // with .json added and so lies beside the shared folder, where no listing can show it. The
    // channel's handler is remembered here, before the body replaces it.
    HostingDefaultFilesApi()
        : m_folder(testRoot() + QStringLiteral("/default-api-XXXXXX"))
        , m_root(QDir(m_folder.path()).canonicalPath())
        , m_persistence(
              std::make_shared<PersistenceService>(PreferencesStore::open(m_root + QStringLiteral(".json"))))
        , m_container({ persistenceProvider.overrideWithValue(m_persistence) })
        , m_previousHandler(macosChannel().handler())
    {
        // The Linux shell's bookmark holds the folder's path.
        macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
        const SharedRoot shared { QStringLiteral("r1"), QStringLiteral("Pictures"), m_root,
            QDateTime::currentDateTimeUtc(), QString::fromLatin1(QFile::encodeName(m_root).toBase64()) };
        runVoidTask(m_container.read(settingsProvider).setSharedRoots({ shared }));
        // Deletes are made permanent, so the test puts nothing into the trash of the user who runs
        // it.
        runVoidTask(m_container.read(settingsProvider).setUseTrashForDeletes(false));
        // The pairing is entered directly instead of being carried out: the id is the pairId the
        // requests name, and the fingerprint is that of the client's certificate.
        FavoriteDevice phone;
        phone.id = QStringLiteral("host-side-id");
        phone.fingerprint = clientIdentity().fingerprint;
        phone.alias = QStringLiteral("Phone");
        m_container.read(favoriteDevicesProvider).setState({ phone });

        ServerContext context;
        // The context reaches the container through a function that refers to this fixture, so the
        // fixture has to outlive the routes.
        context.container = [this]() -> ProviderContainer& { return m_container; };
        m_api = m_container.read(filesApiFactoryProvider)(context);
        auto router = std::make_shared<RequestRouter>();
        m_api->registerFilesRoutes(*router);
        // The routes are registered before the server starts listening. Port 0 lets the system
        // choose, and request() reads the actual port from the server.
        m_server = HttpServer::listen(QHostAddress(QHostAddress::LocalHost), 0,
            RequestRouter::handlerOf(router),
            ServerTlsContext::fromPem(serverIdentity().privateKeyPem, serverIdentity().certificatePem), {});
    }

    ~HostingDefaultFilesApi() override
    {
        // Sessions and server end while the container and the shell services are still there; the
        // earlier handler comes back last, because the channel is used beyond this fixture.
        runVoidTask(m_api->cancelAllUploadSessions());
        runVoidTask(m_server->close());
        macosChannel().setHandler(m_previousHandler);
    }

    PeerAnswer request(const QByteArray& method, const QString& target, const QByteArray& body = {},
        std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        return TestPeerCall(method, m_server->port(), target, body).finish(timeout);
    }

    // The order of these members matters: they are built from top to bottom, each from earlier
    // ones, and destroyed in reverse, so the server goes first and the folder last.
    QTemporaryDir m_folder;
    const QString m_root;
    std::shared_ptr<PersistenceService> m_persistence;
    ProviderContainer m_container;
    std::shared_ptr<PlatformChannelHandler> m_previousHandler;
    std::shared_ptr<FilesApiRoutes> m_api;
    std::shared_ptr<HttpServer> m_server;
};

} // namespace

TEST_F(HostingDefaultFilesApi, ServesTheSettingsRootsThroughTheirBookmarksAndRecordsIntoTheHistory)
{
    const PeerAnswer roots
        = request("GET", QStringLiteral("/zelcor/remote/wendaro/roots?pairId=host-side-id"));
    EXPECT_EQ(fromJsonText<FileRootsResponseDto>(roots.body).roots.value(0).name, QStringLiteral("Pictures"));
    const PeerAnswer created = request("POST", QStringLiteral("/zelcor/remote/wendaro/folder/create"),
        R"({"pairId":"host-side-id","rootId":"r1","parentPath":"","name":"Album"})");
    EXPECT_EQ(created.status, 200) << created.body.toStdString();
    // Looks at the disk itself, which shows that the bookmark led to the real folder.
    EXPECT_TRUE(QFileInfo(m_root + QStringLiteral("/Album")).isDir());
    const PeerAnswer deleted = request("POST", QStringLiteral("/zelcor/remote/wendaro/entry/delete"),
        R"({"pairId":"host-side-id","rootId":"r1","path":"Album"})");
    EXPECT_EQ(deleted.field(QStringLiteral("mode")).toString(), QStringLiteral("permanent"));
    EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("/Album")));

    // Two entries, the create and the delete; asking for the roots records nothing. The history is
    // polled, as an entry may come after its answer.
    ASSERT_TRUE(spinUntil([&] { return m_container.read(recentFilesProvider).state().size() == 2; }));
    for (const RecentFileEntry& entry : m_container.read(recentFilesProvider).state()) {
        EXPECT_EQ(entry.direction, RecentFileDirection::incoming);
        EXPECT_EQ(entry.rootDisplayName, QStringLiteral("Pictures"));
    }
}

// Past the longest path the system takes in one call, the walk goes on through the folders
// it holds open, the shell's hidden names included: every file of 3000 nested folders, level
// by level, and the end.
TEST_F(HostingDefaultFilesApi, ATreeThreeThousandFoldersDeepGivesEveryFile)
{
    constexpr int kDepth = 3000;
    // Once the clean-up of stale uploads that the routes started has gone over the empty root:
    // it walks folders from the root each, so it takes its time in a deep tree.
    ASSERT_EQ(request("GET", QStringLiteral("/zelcor/remote/wendaro/roots?pairId=host-side-id")).status, 200);
    // The condition is true for every level, so each folder gets a file. The deepest one has a
    // relative path of 3000 times "d/" plus "f", 6001 characters, while Linux takes 4096 bytes in
    // one call.
    ASSERT_TRUE(makeNestedFolders(m_root, kDepth, "d", [](int) { return true; }));
    // The guard also runs when an ASSERT leaves the test early, and it does so before the fixture
    // removes its temporary folder.
    const auto removed = qScopeGuard([&] { removeNestedFolders(m_root, kDepth, "d"); });

    const PeerAnswer tree
        = request("GET", QStringLiteral("/zelcor/remote/wendaro/tree?pairId=host-side-id&rootId=r1"), {},
            std::chrono::minutes(2));
    EXPECT_EQ(tree.status, 200);
    // The body ends with a line break, so the split gives an empty last piece. It is taken off
    // first, then the line that marks the end, which leaves one line per file.
    QList<QByteArray> lines = tree.body.split('\n');
    ASSERT_EQ(lines.takeLast(), QByteArray());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(fromJsonText<FileTreeEventDto>(lines.takeLast()).type, QStringLiteral("done"));
    ASSERT_EQ(lines.size(), kDepth);
    QString folder;
    // Level 3 is lines[2] and must be d/d/d/f: the files come from the top down. The ASSERTs stop
    // at the first wrong level instead of reporting thousands.
    for (int level = 1; level <= kDepth; ++level) {
        folder += QStringLiteral("d/");
        const FileTreeEventDto event = fromJsonText<FileTreeEventDto>(lines[level - 1]);
        ASSERT_TRUE(event.entry) << level;
        ASSERT_EQ(event.entry->relativePath, folder + QStringLiteral("f")) << level;
    }
}
