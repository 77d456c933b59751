/*
 * Sends requests to the file routes as differently paired devices and checks the answer, the
 * folder on disk and the recorded history together. Most calls go through the helpers of the
 * fixture class, which build the query or body and wait for the whole answer. Tests that need to
 * act in the middle of an answer use start instead, wait until the response exists, change
 * something, and then pull or abandon the body. Switches inherited from the base fixture, such as
 * useTrash, historyFails, nowMs and fileSystem, steer the host and have to be set before the
 * request they are meant to affect.
 */
#include "core/records/files_api/delete_entry_request_dto.h"
#include "core/records/files_api/file_list_dto.h"
#include "core/records/files_api/file_root_dto.h"
#include "core/records/files_api/file_tree_event_dto.h"
#include "hosting/files/stalling_file_system.h"
#include "hosting/routes/files_api_fixture.h"
#include "support/time_scale.h"

#include <QElapsedTimer>

using namespace wendaro;
using namespace wendaro::testing;

namespace {

// The paths are spelled out as literals, so a route that is renamed on the host fails here.
const QString kRoots = QStringLiteral("/zelcor/remote/wendaro/roots");
const QString kList = QStringLiteral("/zelcor/remote/wendaro/list");
const QString kTree = QStringLiteral("/zelcor/remote/wendaro/tree");
const QString kContent = QStringLiteral("/zelcor/remote/wendaro/content");
const QString kCreate = QStringLiteral("/zelcor/remote/wendaro/folder/create");
const QString kRename = QStringLiteral("/zelcor/remote/wendaro/entry/rename");
const QString kDelete = QStringLiteral("/zelcor/remote/wendaro/entry/delete");

// Adds shorthands for the query routes and the delete route. The pairing id and the TLS identity
// are separate arguments, so a test can send one that does not belong to the other.
class FilesApiHandlers : public FilesApiTest {
protected:
    // A path of nullopt leaves the parameter out of the query, while an empty string sends it
    // empty.
    ApiAnswer read(const QString& route, const QString& rootId, const std::optional<QString>& path,
        const QString& pairId = QString::fromLatin1(kPairId),
        const TestTlsIdentity& identity = clientIdentity())
    {
        QList<QPair<QString, QString>> query { { QStringLiteral("pairId"), pairId },
            { QStringLiteral("rootId"), rootId } };
        if (path) {
            query.append({ QStringLiteral("path"), *path });
        }
        return get(route, query, identity);
    }

    // Deletes inside root "r1". Without a token this is a first attempt; with one it confirms a
    // permanent delete after the trash was refused.
    ApiAnswer remove(const QString& path, const std::optional<QString>& token = std::nullopt,
        const QString& pairId = QString::fromLatin1(kPairId),
        const TestTlsIdentity& identity = clientIdentity())
    {
        return post(kDelete, toJsonText(DeleteEntryRequestDto { pairId, QStringLiteral("r1"), path, token }),
            identity);
    }

    // Looks up details.permanentRetryToken without checking the steps between, so call it on an
    // answer that carries a token.
    QString retryTokenOf(const ApiAnswer& answer)
    {
        return answer.json().member(u"details")->member(u"permanentRetryToken")->toString();
    }

    // Reads one JSON event per line. The newline after the last event leaves an empty piece when
    // splitting, which is skipped.
    static QList<FileTreeEventDto> treeEvents(const ApiAnswer& answer)
    {
        QList<FileTreeEventDto> events;
        for (const QByteArray& line : answer.body.split('\n')) {
            if (!line.isEmpty()) {
                events.append(fromJsonText<FileTreeEventDto>(line));
            }
        }
        return events;
    }
};

} // namespace

// The write right belongs to the pairing and not to the root: the same root answers canWrite true
// to the phone and false to the read-only tablet.
TEST_F(FilesApiHandlers, RootsTellEachDeviceItsOwnWriteRightAndAreNotRecorded)
{
    useTrash = true;
    const auto phone = get(kRoots, { { QStringLiteral("pairId"), QString::fromLatin1(kPairId) } })
                           .as<FileRootsResponseDto>();
    ASSERT_EQ(phone.roots.size(), 1);
    EXPECT_EQ(phone.roots[0].id, QStringLiteral("r1"));
    EXPECT_EQ(phone.roots[0].name, QStringLiteral("share"));
    EXPECT_TRUE(phone.roots[0].modifiedMs.has_value());
    EXPECT_TRUE(phone.canWrite);
    EXPECT_TRUE(phone.deletesUseTrash);
    const auto tablet = get(kRoots, { { QStringLiteral("pairId"), QString::fromLatin1(kReadOnlyPairId) } },
        readOnlyClientIdentity())
                            .as<FileRootsResponseDto>();
    EXPECT_FALSE(tablet.canWrite);

    writeFile("a.txt");
    EXPECT_EQ(read(kList, QStringLiteral("r1"), std::nullopt).as<FileListDto>().entries.size(), 1);
    // One line for a.txt and the closing "done" line make two events.
    EXPECT_EQ(treeEvents(read(kTree, QStringLiteral("r1"), QString())).size(), 2);
    // Looking at roots, lists and trees leaves no trace in the history, unlike a download.
    EXPECT_TRUE(recorded.isEmpty());
}

TEST_F(FilesApiHandlers, LocationsAreCheckedBeforeAnyFileWork)
{
    writeFile("a.txt");
    // This id is too long and also names no root. It gets 400 rather than the 404 of "gone", which
    // shows that the length is checked before the root is looked up.
    const QString longId(129, QLatin1Char('r'));
    struct Case {
        const char* name;
        QString route;
        QString rootId;
        std::optional<QString> path;
        int status;
        const char* code;
    };
    // An empty code stands for success. Listing accepts a missing path as the root itself, whereas
    // content needs a file, so both a missing and an empty path are refused there.
    const Case cases[] = {
        { "list without path lists the root", kList, QStringLiteral("r1"), std::nullopt, 200, "" },
        { "content without path", kContent, QStringLiteral("r1"), std::nullopt, 400, "invalid-name" },
        { "content with empty path", kContent, QStringLiteral("r1"), QString(), 400, "invalid-name" },
        { "list with a long root id", kList, longId, QString(), 400, "invalid-name" },
        { "tree with a long root id", kTree, longId, QString(), 400, "invalid-name" },
        { "content with a long root id", kContent, longId, QStringLiteral("a.txt"), 400, "invalid-name" },
        { "list of an unknown root", kList, QStringLiteral("gone"), QString(), 404, "root-unavailable" },
        { "content of an unknown root", kContent, QStringLiteral("gone"), QStringLiteral("a.txt"), 404,
            "root-unavailable" },
    };
    for (const Case& c : cases) {
        const ApiAnswer answer = read(c.route, c.rootId, c.path);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.code(), QLatin1String(c.code)) << c.name;
        if (answer.code() == QLatin1String("invalid-name")) {
            EXPECT_EQ(answer.message(), QStringLiteral("Invalid file location")) << c.name;
        }
    }
    // An unknown root reaches a tree client as a single event line carrying the code, while the
    // overlong id above was turned down with a plain 400.
    const auto tree = treeEvents(read(kTree, QStringLiteral("gone"), QString()));
    ASSERT_EQ(tree.size(), 1);
    EXPECT_EQ(tree[0].code, QStringLiteral("root-unavailable"));
    EXPECT_EQ(post(kCreate, R"({"pairId":"host-side-id","rootId":"gone","parentPath":"","name":"x"})").code(),
        QStringLiteral("root-unavailable"));
}

TEST_F(FilesApiHandlers, ChangesNeedTheWriteRight)
{
    writeFile("a.txt");
    // The bodies are well formed and name a root and a file that exist, so the 403 can come from
    // nothing but the missing write right.
    const QByteArray pair = QByteArray(R"("pairId":")") + kReadOnlyPairId + '"';
    const QList<QPair<QString, QByteArray>> cases {
        { kCreate, "{" + pair + R"(,"rootId":"r1","parentPath":"","name":"x"})" },
        { kRename, "{" + pair + R"(,"rootId":"r1","path":"a.txt","newName":"b.txt"})" },
        { kDelete, "{" + pair + R"(,"rootId":"r1","path":"a.txt"})" },
    };
    for (const auto& [route, body] : cases) {
        const ApiAnswer answer = post(route, body, readOnlyClientIdentity());
        EXPECT_EQ(answer.status, 403) << route.toStdString();
        EXPECT_EQ(answer.code(), QStringLiteral("write-not-allowed")) << route.toStdString();
    }
    // The unchanged name list covers the three routes at once: no "x", no "b.txt", and a.txt still
    // there.
    EXPECT_EQ(namesIn(QString()), QStringList { "a.txt" });
    EXPECT_TRUE(recorded.isEmpty());
}

TEST_F(FilesApiHandlers, CreateAndRenameAnswerTheEntryAndRecordIt)
{
    const ApiAnswer created
        = post(kCreate, R"({"pairId":"host-side-id","rootId":"r1","parentPath":"","name":"Photos"})");
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    EXPECT_EQ(created.as<FileEntryDto>().kind, FileEntryKind::directory);
    // Written straight to disk and not through a route, so it adds nothing to the history counted
    // below.
    writeFile("Photos/a.jpg");
    const ApiAnswer renamed
        = post(kRename, R"({"pairId":"host-side-id","rootId":"r1","path":"Photos/a.jpg","newName":"b.jpg"})");
    ASSERT_EQ(renamed.status, 200) << renamed.body.toStdString();
    // The answer gives the new path from the root, not just the new name; the history entry keeps
    // the old path beside it.
    EXPECT_EQ(renamed.as<FileEntryDto>().relativePath, QStringLiteral("Photos/b.jpg"));

    ASSERT_EQ(recorded.size(), 2);
    EXPECT_EQ(recorded[0].activity.action, RecentFileAction::createFolder);
    EXPECT_TRUE(recorded[0].activity.isFolder);
    EXPECT_EQ(recorded[0].activity.relativePath, QStringLiteral("Photos"));
    EXPECT_EQ(recorded[1].activity.action, RecentFileAction::rename);
    EXPECT_EQ(recorded[1].activity.fileName, QStringLiteral("b.jpg"));
    EXPECT_EQ(recorded[1].activity.oldRelativePath, QStringLiteral("Photos/a.jpg"));
    // The history names the device by the certificate that made the call.
    EXPECT_EQ(recorded[1].device.fingerprint, clientIdentity().fingerprint);

    // A history that cannot store does not change the answer.
    historyFails = true;
    EXPECT_EQ(
        post(kCreate, R"({"pairId":"host-side-id","rootId":"r1","parentPath":"","name":"More"})").status,
        200);
    // Still the two earlier entries: the folder "More" was answered with 200 although its record
    // was lost.
    EXPECT_EQ(recorded.size(), 2);
}

// The same route deletes for good or moves to the trash depending on useTrash at the time of the
// request, and the history tells the two apart as delete_ and trash.
TEST_F(FilesApiHandlers, DeletesFollowTheTrashSettingAndRecordTheMode)
{
    writeFile("gone.txt");
    makeFolder("dir");
    const ApiAnswer permanent = remove(QStringLiteral("gone.txt"));
    ASSERT_EQ(permanent.status, 200) << permanent.body.toStdString();
    EXPECT_EQ(permanent.as<DeleteEntryResponseDto>(), (DeleteEntryResponseDto { "gone.txt", "permanent" }));
    EXPECT_FALSE(exists("gone.txt"));
    EXPECT_TRUE(host().trashed.isEmpty());

    // Switched between two requests of one fixture: the next delete already follows the new
    // setting.
    useTrash = true;
    EXPECT_EQ(remove(QStringLiteral("dir")).as<DeleteEntryResponseDto>().mode, QStringLiteral("trash"));
    EXPECT_EQ(host().trashed.size(), 1);
    ASSERT_EQ(recorded.size(), 2);
    EXPECT_EQ(recorded[0].activity.action, RecentFileAction::delete_);
    EXPECT_FALSE(recorded[0].activity.isFolder);
    EXPECT_EQ(recorded[1].activity.action, RecentFileAction::trash);
    // The entry still knows it was a folder, although "dir" has left the share by the time this is
    // read.
    EXPECT_TRUE(recorded[1].activity.isFolder);
}

// A delete that cannot use the trash does not fall back to a permanent one by itself. It answers
// 409 with a token, and the client has to send that token back to confirm.
TEST_F(FilesApiHandlers, ARefusedTrashHandsOutATokenForOnePermanentDeleteOfTheSameItem)
{
    useTrash = true;
    host().trashAvailable = false;
    writeFile("keep.txt");
    const ApiAnswer refused = remove(QStringLiteral("keep.txt"));
    ASSERT_EQ(refused.status, 409);
    EXPECT_EQ(refused.code(), QStringLiteral("trash-unavailable"));
    EXPECT_EQ(refused.message(), QStringLiteral("Trash or Recycle Bin is unavailable"));
    const QString token = retryTokenOf(refused);
    ASSERT_FALSE(token.isEmpty());
    // The refusal leaves the file in place, so the client may still decide against deleting it.
    EXPECT_TRUE(exists("keep.txt"));

    // Trash is still switched on and still unavailable here; the token alone makes this delete
    // permanent.
    const ApiAnswer confirmed = remove(QStringLiteral("keep.txt"), token);
    ASSERT_EQ(confirmed.status, 200);
    EXPECT_EQ(confirmed.as<DeleteEntryResponseDto>().mode, QStringLiteral("permanent"));
    EXPECT_FALSE(exists("keep.txt"));
    // The first history entry is the confirmed delete, so the refused attempt recorded nothing.
    EXPECT_EQ(recorded.value(0).activity.action, RecentFileAction::delete_);
    // The file is put back so that the second use fails because of the spent token and not because
    // the item is missing.
    writeFile("keep.txt");
    EXPECT_EQ(remove(QStringLiteral("keep.txt"), token).message(), QStringLiteral("Retry token is invalid"));
}

// A token is bound to the pairing, the path and the state of the item it was issued for, and it
// runs out with time. The cases break one of these each.
TEST_F(FilesApiHandlers, ARetryTokenIsRefusedAndUsedUpForAnotherPairingPathOrChangedItem)
{
    useTrash = true;
    host().trashAvailable = false;
    writeFile("a.txt", "one");
    writeFile("b.txt");
    struct Case {
        const char* name;
        std::function<ApiAnswer(const QString& token)> retry;
        const char* message;
    };
    const Case cases[] = {
        { "another path", [&](const QString& token) { return remove(QStringLiteral("b.txt"), token); },
            "Retry token is invalid" },
        { "another pairing",
            [&](const QString& token) {
                return remove(QStringLiteral("a.txt"), token, QString::fromLatin1(kLaptopPairId),
                    laptopClientIdentity());
            },
            "Retry token is invalid" },
        { "expired",
            [&](const QString& token) {
                // One millisecond past the lifetime. The clock stays advanced, which does not
                // disturb the next case because that one fetches its token afterwards.
                nowMs += kDeleteRetryTokenMs + 1;
                return remove(QStringLiteral("a.txt"), token);
            },
            "Retry token is invalid" },
        { "item rewritten",
            [&](const QString& token) {
                // The new text has 16 bytes against the 3 of "one", so the change does not rest on
                // the time stamp alone.
                writeFile("a.txt", "a longer content");
                return remove(QStringLiteral("a.txt"), token);
            },
            "The item changed" },
    };
    for (const Case& c : cases) {
        // The trash is unavailable, so a plain delete is refused, leaves a.txt where it is and
        // supplies a fresh token for every case.
        const QString token = retryTokenOf(remove(QStringLiteral("a.txt")));
        const ApiAnswer answer = c.retry(token);
        EXPECT_EQ(answer.status, 403) << c.name;
        EXPECT_EQ(answer.code(), QStringLiteral("token-invalid")) << c.name;
        EXPECT_EQ(answer.message(), QLatin1String(c.message)) << c.name;
        // A failed attempt uses the token up too: the right pairing and path no longer help. The
        // last case shows it best, where the message turns from "The item changed" into "Retry
        // token is invalid".
        EXPECT_EQ(remove(QStringLiteral("a.txt"), token).message(), QStringLiteral("Retry token is invalid"))
            << c.name;
        EXPECT_TRUE(exists("a.txt")) << c.name;
    }
    EXPECT_TRUE(recorded.isEmpty());
}

TEST_F(FilesApiHandlers, TheTreeStreamsEveryFileAndEndsWithAnErrorLineWhenAFolderCannotBeRead)
{
    writeFile("a.txt");
    writeFile("sub/b.txt");
    auto events = treeEvents(read(kTree, QStringLiteral("r1"), QString()));
    // Two files and the closing line. The file in the root comes before the one in the subfolder.
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].type, QStringLiteral("file"));
    EXPECT_EQ(events[1].entry->relativePath, QStringLiteral("sub/b.txt"));
    EXPECT_EQ(events[2].type, QStringLiteral("done"));

    // A folder whose entries cannot be read, as the platform reports it.
    adjustService = [](FileHostService& service) {
        // Fails for "sub" alone, so the walk gets through the root folder and breaks off further
        // down.
        service.hiddenFileNames = [](QString folder) -> QCoro::Task<QSet<QString>> {
            if (folder.endsWith(QLatin1String("/sub"))) {
                throw FileHostError(QStringLiteral("entry-unavailable"));
            }
            co_return QSet<QString>();
        };
    };
    const ApiAnswer answer = read(kTree, QStringLiteral("r1"), QString());
    // The status is 200 even though the walk fails, because the answer has begun by then. The
    // failure can reach the client only as the last line, so a stream without a final "done" is
    // not a complete tree.
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers.value("content-type"), QByteArray("application/x-ndjson; charset=utf-8"));
    events = treeEvents(answer);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().type, QStringLiteral("error"));
    EXPECT_EQ(events.last().code, QStringLiteral("entry-unavailable"));
    EXPECT_EQ(events.last().message, QStringLiteral("Directory is unavailable"));
}

// A listing whose folder read blocks answers when its 5 s are up, truncated, while the
// read is still blocked.
TEST_F(FilesApiHandlers, AListingAnswersWithinItsTimeWhenAFolderReadBlocks)
{
    writeFile("slow/a.txt");
    // The folder has to be written first: canonicalFilePath returns an empty string for a path
    // that does not exist.
    auto stalling
        = std::make_shared<StallingFileSystem>(QFileInfo(pathOf(QStringLiteral("slow"))).canonicalFilePath());
    fileSystem = stalling;
    QElapsedTimer clock;
    clock.start();
    Pending pending = start("GET",
        kList
            + queryText({ { QStringLiteral("pairId"), QString::fromLatin1(kPairId) },
                { QStringLiteral("rootId"), QStringLiteral("r1") },
                { QStringLiteral("path"), QStringLiteral("slow") } }),
        {}, std::nullopt);
    // The 5 s limit plus 1 s of slack, stretched by scaled for slow machines.
    ASSERT_TRUE(spinUntil([&] { return pending.outcome->done; }, scaled(std::chrono::seconds(6))));
    EXPECT_LT(clock.elapsed(), scaled(std::chrono::seconds(6)).count());
    // The read is still stuck when the answer is there, so the time limit ended the listing and
    // not the read.
    EXPECT_EQ(stalling->stalledReads(), 1);
    const ApiAnswer answer = answerOf(std::move(pending));
    EXPECT_EQ(answer.status, 200);
    const auto listing = answer.as<FileListDto>();
    // The flag tells the client that the empty list does not mean an empty folder.
    EXPECT_TRUE(listing.truncated);
    EXPECT_TRUE(listing.entries.isEmpty());
    // Comes after the checks, since it lets the blocked read go on; leaving it out would keep that
    // read stuck when the test ends.
    stalling->release();
}

// Each file goes out as soon as it is found: a client reads the first folder's files while
// the walk is held up in a later folder. A client that goes away stops the walk, also in the
// middle of a read: it reads no further folder and gives its root back.
TEST_F(FilesApiHandlers, TheTreeSendsEachFileAsFoundAndStopsWhenTheClientGoesAway)
{
    writeFile("a.txt");
    writeFile("slow/b.txt");
    writeFile("slow/later/c.txt");
    writeFile("z/d.txt");
    auto stalling
        = std::make_shared<StallingFileSystem>(QFileInfo(pathOf(QStringLiteral("slow"))).canonicalFilePath());
    fileSystem = stalling;
    // The clean-up of old temporary files that the routes started holds the root meanwhile.
    ASSERT_TRUE(spinUntil([&] { return host().openAccesses == 0; }));
    // Waiting for zero open accesses first makes the counts below belong to the walk alone. The
    // first round drops the client during a blocked read, the second between two pulls of the
    // body.
    for (const bool goneDuringRead : { true, false }) {
        Pending pending = start("GET",
            kTree
                + queryText({ { QStringLiteral("pairId"), QString::fromLatin1(kPairId) },
                    { QStringLiteral("rootId"), QStringLiteral("r1") } }),
            {}, std::nullopt);
        // Done means that the response exists; its body is still unread and moves on as the test
        // calls next.
        ASSERT_TRUE(spinUntil([&] { return pending.outcome->done; }));
        const std::shared_ptr<ResponseBodySource> body = pending.outcome->value->bodySource();
        ASSERT_TRUE(body);
        const std::optional<QByteArray> first = runTask(body->next());
        ASSERT_TRUE(first);
        // Parses the text up to the first newline, which is the first event whatever else the
        // chunk holds.
        const QByteArray line = first->left(first->indexOf('\n'));
        EXPECT_EQ(fromJsonText<FileTreeEventDto>(line).entry->relativePath, QStringLiteral("a.txt"));
        EXPECT_FALSE(first->contains("\"done\"")) << first->constData();
        // The walk keeps the root open for as long as its body is in use.
        EXPECT_EQ(host().openAccesses, 1);

        // The counter runs on across both rounds, so the checks compare against this starting
        // value.
        const int readsBefore = stalling->reads();
        if (goneDuringRead) {
            // Collected in the background and not awaited, because this pull blocks in "slow"
            // until release is called further down.
            auto next = std::make_shared<TaskOutcome<std::optional<QByteArray>>>();
            collectTask(body->next(), next);
            ASSERT_TRUE(spinUntil([&] { return stalling->stalledReads() == 1; }));
            // Finishing has to come before the release. The other way round, the read could
            // complete and hand out slow/b.txt before the client counts as gone.
            body->finish(false);
            stalling->release();
            ASSERT_TRUE(spinUntil([&] { return next->done; }));
            // Passes both when the pull failed and when it ended with an empty optional, which
            // marks the end of the body.
            EXPECT_FALSE(next->value && *next->value) << "nothing more is sent";
            EXPECT_EQ(host().openAccesses, 0);
            // The turn that was waiting reads "slow" to its end (".", "..", two names and the
            // end); "slow/later" and "z" are never read.
            EXPECT_EQ(stalling->reads() - readsBefore, 5);
        } else {
            // With no read under way, finish gives the root back at once, so the count is checked
            // without waiting.
            body->finish(false);
            EXPECT_EQ(host().openAccesses, 0);
            // Lets outstanding file work run out first; a read started after the client left would
            // otherwise be missed by the count.
            waitForFileWork();
            EXPECT_EQ(stalling->reads(), readsBefore);
        }
    }
}

// The length is fixed when the answer starts. Later changes to the file cannot alter what was
// announced, and the history gets an entry only if that many bytes went out.
TEST_F(FilesApiHandlers, ADownloadSendsTheAnnouncedLengthAndIsRecordedOnlyWhenItWentOutWhole)
{
    // 307,200 bytes.
    const QByteArray content(300 * 1024, 'x');
    writeFile("photo.jpg", content);
    const ApiAnswer whole = read(kContent, QStringLiteral("r1"), QStringLiteral("photo.jpg"));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, content);
    EXPECT_EQ(whole.headers.value("content-length"), QByteArray::number(content.size()));
    EXPECT_EQ(whole.headers.value("content-type"), QByteArray("image/jpeg"));
    EXPECT_EQ(whole.headers.value("cache-control"), QByteArray("no-store"));
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0].activity.action, RecentFileAction::download);
    EXPECT_EQ(recorded[0].activity.sizeBytes, content.size());

    // Grown after the answer started: exactly the announced bytes go out.
    Pending grown = start("GET",
        kContent + queryText({ { "pairId", kPairId }, { "rootId", "r1" }, { "path", "photo.jpg" } }), {},
        std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return grown.outcome->done; }));
    // The file now holds 614,400 bytes, but the body still ends after the 307,200 announced. That
    // counts as a whole download and is recorded as the second entry.
    writeFile("photo.jpg", content + content);
    EXPECT_EQ(answerOf(std::move(grown)).body, content);
    EXPECT_EQ(recorded.size(), 2);

    // Shrunk after the answer started: the body fails rather than being padded, unrecorded.
    Pending shrunk = start("GET",
        kContent + queryText({ { "pairId", kPairId }, { "rootId", "r1" }, { "path", "photo.jpg" } }), {},
        std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return shrunk.outcome->done; }));
    // This answer announced 614,400 bytes, the size the file had grown to, and 4 are left. Padding
    // would give the client a file of the right length with wrong content.
    writeFile("photo.jpg", "tiny");
    EXPECT_FALSE(answerOf(std::move(shrunk)).streamCompleted);
    EXPECT_EQ(recorded.size(), 2);

    // Abandoned by the peer: nothing recorded.
    Pending abandoned = start("GET",
        kContent + queryText({ { "pairId", kPairId }, { "rootId", "r1" }, { "path", "photo.jpg" } }), {},
        std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return abandoned.outcome->done; }));
    // Finishing with false before any byte was pulled stands for a peer that closed the
    // connection.
    abandoned.outcome->value->bodySource()->finish(false);
    EXPECT_EQ(recorded.size(), 2);
}

TEST_F(FilesApiHandlers, AQueryPlusIsABlankAndAnEscapedPlusIsAPlus)
{
    writeFile("my notes.txt", "blank");
    writeFile("a+b.txt", "plus");
    struct Case {
        const char* path;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        { "my+notes.txt", 200, "blank" }, { "my%20notes.txt", 200, "blank" }, { "a%2Bb.txt", 200, "plus" },
        { "a+b.txt", 404, {} }, // reads as "a b.txt"
    };
    for (const Case& c : cases) {
        // The query is put together by hand so that the escapes arrive exactly as written in the
        // table. Both values go in through one arg call, which does not scan inserted text again,
        // so the "%2" in "a%2Bb.txt" is not taken for a place marker.
        const ApiAnswer answer = call("GET",
            kContent + QStringLiteral("?pairId=%1&rootId=r1&path=%2").arg(kPairId, QLatin1String(c.path)));
        EXPECT_EQ(answer.status, c.status) << c.path;
        // A refusal carries an error body, so the content is compared for successful reads alone.
        if (c.status == 200) {
            EXPECT_EQ(answer.body, c.body) << c.path;
        }
    }
}

// Rate limiting counts requests per bucket. If refused requests were charged, anyone sharing the
// phone's address could use up its allowance.
TEST_F(FilesApiHandlers, RefusedRequestsLeaveTheAddressesBucketsToThePairedDevice)
{
    // Refusals of every kind, from the address the paired phone uses too, many times more
    // than a bucket holds.
    const QString unknown = QStringLiteral("unknown-id");
    // 150 rounds are more than the 120 a bucket holds, and each round sends two reads and two
    // changes. Asserting the exact status also shows that no refusal turns into a 429 along the
    // way.
    for (int i = 0; i < 150; ++i) {
        ASSERT_EQ(read(kList, QStringLiteral("r1"), QString(), unknown).status, 401) << i;
        ASSERT_EQ(read(kContent, QStringLiteral("r1"), QStringLiteral("a.txt"), QString()).status, 400) << i;
        ASSERT_EQ(post(kCreate, R"({"pairId":"unknown-id","rootId":"r1","parentPath":"","name":"x"})",
                      otherClientIdentity())
                      .status,
            401)
            << i;
        ASSERT_EQ(remove(QStringLiteral("a.txt"), std::nullopt, unknown).status, 401) << i;
    }
    // The phone then has the whole of each bucket (the limiters' clock stands still), and
    // no more.
    const struct {
        const char* name;
        int capacity;
        std::function<ApiAnswer()> send;
        int status;
    } routes[] = {
        { "reads", 120, [&] { return read(kList, QStringLiteral("r1"), QString()); }, 200 },
        { "writes", 120, [&] { return remove(QStringLiteral("missing.txt")); }, 404 },
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        for (int i = 0; i < route.capacity; ++i) {
            ASSERT_EQ(route.send().status, route.status) << i;
        }
        // Request 121 is the first to be limited, which proves that the bucket was full before the
        // loop and is no larger than stated.
        const ApiAnswer limited = route.send();
        EXPECT_EQ(limited.status, 429);
        EXPECT_EQ(limited.code(), QStringLiteral("rate-limit"));
    }
}

TEST_F(FilesApiHandlers, EveryChangeRouteTakesAMistypedMemberForAMalformedBodyAndChangesNothing)
{
    writeFile("a.txt");
    const QString prepare = QStringLiteral("/zelcor/remote/wendaro/upload/prepare");
    const QString cancel = QStringLiteral("/zelcor/remote/wendaro/upload/cancel");
    // Each body is valid JSON with one member of the wrong type or range. The text "10" is not
    // converted to a number, and 1e20 is refused because it lies beyond a 64-bit integer, whose
    // maximum is about 9.2e18.
    const QList<QPair<QString, QByteArray>> cases {
        { kCreate, R"({"pairId":"host-side-id","rootId":"r1","parentPath":"","name":7})" },
        { kRename, R"({"pairId":"host-side-id","rootId":"r1","path":"a.txt","newName":12})" },
        { kDelete, R"({"pairId":"host-side-id","rootId":"r1","path":"a.txt","permanentRetryToken":1})" },
        { prepare,
            R"({"pairId":"host-side-id","rootId":"r1","parentPath":"","files":[{"id":"f","name":"b.txt","size":"10"}]})" },
        { prepare,
            R"({"pairId":"host-side-id","rootId":"r1","parentPath":"","files":[{"id":"f","name":"b.txt","size":1e20}]})" },
        { prepare,
            R"({"pairId":"host-side-id","rootId":"r1","parentPath":0,"files":[{"id":"f","name":"b.txt","size":1}]})" },
        { cancel, R"({"pairId":"host-side-id","sessionId":4})" },
    };
    for (const auto& [route, body] : cases) {
        SCOPED_TRACE(body.constData());
        const ApiAnswer answer = post(route, body);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.code(), QStringLiteral("invalid-name"));
        EXPECT_EQ(answer.message(), QStringLiteral("Request body malformed"));
    }
    // Neither a new folder nor b.txt has appeared, and a.txt was not renamed or deleted.
    EXPECT_EQ(namesIn(QString()), QStringList { "a.txt" });
    EXPECT_TRUE(recorded.isEmpty());
}

// These bodies parse, unlike the mistyped ones, so the refusal comes from the rule for names and
// carries its message. Half a surrogate pair is no character and has no valid UTF-8 form.
TEST_F(FilesApiHandlers, ANameWithALoneSurrogateHalfIsRefusedAndNothingIsStored)
{
    writeFile("a.txt");
    const QString prepare = QStringLiteral("/zelcor/remote/wendaro/upload/prepare");
    const QList<QPair<QString, QByteArray>> cases {
        { kCreate, R"({"pairId":"host-side-id","rootId":"r1","parentPath":"","name":"\ud800"})" },
        { kRename, R"({"pairId":"host-side-id","rootId":"r1","path":"a.txt","newName":"b\udc00.txt"})" },
        { prepare,
            R"({"pairId":"host-side-id","rootId":"r1","parentPath":"","files":[{"id":"f","name":"\ud800.txt","size":1}]})" },
    };
    for (const auto& [route, body] : cases) {
        SCOPED_TRACE(body.constData());
        const ApiAnswer answer = post(route, body);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.code(), QStringLiteral("invalid-name"));
        EXPECT_EQ(answer.message(), QStringLiteral("The name is not allowed"));
    }
    EXPECT_EQ(namesIn(QString()), QStringList { "a.txt" });
    EXPECT_TRUE(recorded.isEmpty());
}
