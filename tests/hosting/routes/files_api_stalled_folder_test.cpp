// A shared folder on a volume whose reads block, beside a healthy one, over a real server:
// however many requests the stalled folder gets, the healthy one answers as usual.

#include "core/async/file_job_queue.h"
#include "core/records/files_api/file_list_dto.h"
#include "core/records/files_api/file_root_dto.h"
#include "core/records/files_api/file_tree_event_dto.h"
#include "files_api_fixture.h"
#include "hosting/files/stalled_roots.h"
#include "hosting/files/stalling_file_system.h"
#include "hosting/http/test_tls_client.h"
#include "support/time_scale.h"

#include <algorithm>
#include <QElapsedTimer>

using namespace wendaro;
using namespace wendaro::testing;
using namespace std::chrono_literals;

namespace {

// These requests travel over real connections, so they are written out as HTTP/1.1 text instead of
// going through start().
class FilesApiStalledFolder : public FilesApiTest {
protected:
    // An empty path is sent along as well, which is how the list and tree requests below name the
    // root folder itself.
    static QByteArray readRequest(const char* route, const QString& rootId, const QString& path = QString())
    {
        return "GET /zelcor/remote/wendaro/" + QByteArray(route)
            + queryText({ { QStringLiteral("pairId"), QString::fromLatin1(kPairId) },
                            { QStringLiteral("rootId"), rootId }, { QStringLiteral("path"), path } })
                  .toUtf8()
            + " HTTP/1.1\r\nHost: a\r\n\r\n";
    }

    // The length is counted in bytes of the encoded body, as HTTP requires, so text outside ASCII
    // is measured correctly.
    static QByteArray postRequest(const QString& target, const QByteArray& body)
    {
        return "POST " + target.toUtf8() + " HTTP/1.1\r\nHost: a\r\ncontent-type: application/json\r\n"
            + "content-length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // The answer to one request, and how long it took.
    struct Timed {
        std::optional<RawResponse> answer;
        qint64 ms = 0;
    };
    // The clock starts before the send, so ms covers sending, waiting and reading the whole
    // answer. Without an answer within 20 s the optional stays empty, so tests assert it before
    // they look inside.
    static Timed ask(RawTlsClient& client, const QByteArray& request)
    {
        QElapsedTimer clock;
        clock.start();
        client.send(request);
        Timed timed;
        timed.answer = client.readResponse(false, 20s);
        timed.ms = clock.elapsed();
        return timed;
    }

    static QList<FileTreeEventDto> treeEvents(const QByteArray& body)
    {
        QList<FileTreeEventDto> events;
        // Each line holds one event. A body ending in a newline, such as "a\nb\n", splits into
        // three pieces, the last one empty and skipped.
        for (const QByteArray& line : body.split('\n')) {
            if (!line.isEmpty()) {
                events.append(fromJsonText<FileTreeEventDto>(line));
            }
        }
        return events;
    }

    // Well before the 5 s after which a listing gives up a stalled read, on a busy machine too.
    static qint64 promptMs() { return std::min<qint64>(scaled(2s).count(), 4000); }
};

// Twenty listings and trees of a stalled folder (a person pressing refresh, two devices
// retrying) leave the healthy folder's list, content, upload and the roots answering promptly.
// Each of the twenty still answers in a listing's time: the listings truncated, the trees with
// the line of an unfinished walk. From then on the stalled folder answers at once, until its
// reads return.
TEST_F(FilesApiStalledFolder, TwentyRequestsOfAStalledFolderLeaveTheOtherFolderAnswering)
{
    writeFile(QStringLiteral("a.txt"), "alpha");
    const QString stuckPath = addRoot(QStringLiteral("r2"), QStringLiteral("stalled"));
    {
        // Written with QFile directly, before the stalling file system is in place. The block
        // closes the file, so its content is on disk before any request looks for it.
        QFile file(stuckPath + QStringLiteral("/b.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bravo");
    }
    // The canonical path has symbolic links resolved, so a temporary folder reached through a link
    // is still named by its real location.
    auto stalling = std::make_shared<StallingFileSystem>(QFileInfo(stuckPath).canonicalFilePath());
    fileSystem = stalling;
    const quint16 port = listen();

    std::vector<std::unique_ptr<RawTlsClient>> stalled;
    QElapsedTimer sinceSent;
    // Ten listings at even positions and ten trees at odd ones, each on a connection of its own.
    // The answers are left unread until the healthy folder has been checked.
    for (int i = 0; i < 20; ++i) {
        auto client = std::make_unique<RawTlsClient>(port);
        ASSERT_TRUE(client->connect());
        client->send(readRequest(i % 2 == 0 ? "list" : "tree", QStringLiteral("r2")));
        stalled.push_back(std::move(client));
    }
    sinceSent.start();
    // The checks below prove something only once the stall has taken hold, so wait until at least
    // as many reads are blocked as there are file workers.
    ASSERT_TRUE(spinUntil([&] { return stalling->stalledReads() >= fileWorkerCount(); }));

    // One connection serves the healthy requests in turn, each sent after the previous answer was
    // read.
    RawTlsClient healthy(port);
    ASSERT_TRUE(healthy.connect());
    const Timed list = ask(healthy, readRequest("list", QStringLiteral("r1")));
    ASSERT_TRUE(list.answer);
    EXPECT_EQ(list.answer->status, 200);
    const auto listing = fromJsonText<FileListDto>(list.answer->body);
    ASSERT_EQ(listing.entries.size(), 1);
    EXPECT_EQ(listing.entries[0].name, QStringLiteral("a.txt"));
    EXPECT_FALSE(listing.truncated);
    EXPECT_LT(list.ms, promptMs()) << "list";

    const Timed content = ask(healthy, readRequest("content", QStringLiteral("r1"), QStringLiteral("a.txt")));
    ASSERT_TRUE(content.answer);
    EXPECT_EQ(content.answer->status, 200);
    EXPECT_EQ(content.answer->body, QByteArray("alpha"));
    EXPECT_LT(content.ms, promptMs()) << "content";

    const Timed prepared = ask(healthy,
        postRequest(QStringLiteral("/zelcor/remote/wendaro/upload/prepare"),
            R"({"pairId":"host-side-id","rootId":"r1","parentPath":"","files":[{"id":"f1","name":"up.txt","size":5}],"conflictPolicies":{}})"));
    ASSERT_TRUE(prepared.answer);
    ASSERT_EQ(prepared.answer->status, 200) << prepared.answer->body.constData();
    EXPECT_LT(prepared.ms, promptMs()) << "upload prepare";
    const auto session = fromJsonText<PrepareUploadResponseDto>(prepared.answer->body);
    // The token comes from the prepare answer under the file's id, and the content request has to
    // carry it together with the session id.
    const QString target = contentTarget(
        session.sessionId, QStringLiteral("f1"), session.files.value(QStringLiteral("f1")).token);
    // The head goes out alone and the body follows through ask(), so the time measured runs from
    // the body to the answer. "hello" has the 5 bytes announced both here and in the prepare
    // request.
    healthy.send("POST " + target.toUtf8() + " HTTP/1.1\r\nHost: a\r\ncontent-length: 5\r\n\r\n");
    const Timed uploaded = ask(healthy, "hello");
    ASSERT_TRUE(uploaded.answer);
    EXPECT_EQ(uploaded.answer->status, 200) << uploaded.answer->body.constData();
    EXPECT_LT(uploaded.ms, promptMs()) << "upload content";
    EXPECT_EQ(readFile(QStringLiteral("up.txt")), QByteArray("hello"));

    const Timed roots = ask(healthy,
        "GET /zelcor/remote/wendaro/roots?pairId=" + QByteArray(kPairId) + " HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(roots.answer);
    const auto rootsAnswer = fromJsonText<FileRootsResponseDto>(roots.answer->body);
    ASSERT_EQ(rootsAnswer.roots.size(), 2);
    // Only the healthy root's time is checked here; the stalled root's is checked further down,
    // once it is known to be stalled.
    EXPECT_TRUE(rootsAnswer.roots[0].modifiedMs.has_value());
    EXPECT_LT(roots.ms, promptMs()) << "roots";

    // The stalled folder's own requests end in a listing's time (5 s and its grace), not when
    // its reads return.
    for (size_t i = 0; i < stalled.size(); ++i) {
        // The requests ran side by side, so most of the waiting falls on the first of these reads.
        // The 20 s guard a single answer; the total is checked after the loop.
        const std::optional<RawResponse> answer = stalled[i]->readResponse(false, scaled(20s));
        ASSERT_TRUE(answer) << i;
        EXPECT_EQ(answer->status, 200) << i;
        // The same parity as in the sending loop decides which kind of answer to expect.
        if (i % 2 == 0) {
            const auto truncated = fromJsonText<FileListDto>(answer->body);
            EXPECT_TRUE(truncated.truncated) << i;
            EXPECT_TRUE(truncated.entries.isEmpty()) << i;
        } else {
            const QList<FileTreeEventDto> events = treeEvents(answer->body);
            ASSERT_FALSE(events.isEmpty()) << i;
            // The status was 200 although the walk failed, so the failure shows only in the
            // stream's last event; others may come before it.
            EXPECT_EQ(events.last().type, QStringLiteral("error")) << i;
            EXPECT_EQ(events.last().code, QStringLiteral("entry-unavailable")) << i;
            EXPECT_EQ(events.last().message, QStringLiteral("Directory is unavailable")) << i;
        }
    }
    // Counted from the last send, with the healthy requests included. Twenty stalled reads given
    // up one after another at 5 s each would take 100 s, so this also shows that they do not queue
    // behind each other.
    EXPECT_LT(sinceSent.elapsed(), scaled(15s).count());
    EXPECT_GT(stalling->stalledReads(), 0) << "the reads are still stuck";
    // With 4 workers and a limit of 2, for example, at most 5 reads may be stuck, far fewer than
    // the twenty requests sent.
    EXPECT_LT(stalling->stalledReads(), fileWorkerCount() + kMaxStalledFileJobs)
        << "the stalled folder holds a few of the file workers";

    // Until a read returns, the stalled folder answers at once, without reading.
    const int readsBefore = stalling->reads();
    const Timed again = ask(healthy, readRequest("list", QStringLiteral("r2")));
    ASSERT_TRUE(again.answer);
    EXPECT_TRUE(fromJsonText<FileListDto>(again.answer->body).truncated);
    EXPECT_LT(again.ms, promptMs()) << "list of the stalled folder";
    const Timed tree = ask(healthy, readRequest("tree", QStringLiteral("r2")));
    ASSERT_TRUE(tree.answer);
    const QList<FileTreeEventDto> treeAgain = treeEvents(tree.answer->body);
    // Exactly one event: the walk is refused at the start, with no entries ahead of the error.
    ASSERT_EQ(treeAgain.size(), 1);
    EXPECT_EQ(treeAgain[0].code, QStringLiteral("entry-unavailable"));
    EXPECT_LT(tree.ms, promptMs()) << "tree of the stalled folder";
    const Timed file = ask(healthy, readRequest("content", QStringLiteral("r2"), QStringLiteral("b.txt")));
    ASSERT_TRUE(file.answer);
    // b.txt does exist, so the code tells a folder that cannot be read now from a missing file.
    EXPECT_EQ(JsonValue::parse(file.answer->body).value_or(JsonValue()).member(u"code")->toString(),
        QStringLiteral("entry-unavailable"));
    const Timed rootsAgain = ask(healthy,
        "GET /zelcor/remote/wendaro/roots?pairId=" + QByteArray(kPairId) + " HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(rootsAgain.answer);
    const auto rootsLater = fromJsonText<FileRootsResponseDto>(rootsAgain.answer->body);
    ASSERT_EQ(rootsLater.roots.size(), 2);
    EXPECT_TRUE(rootsLater.roots[0].modifiedMs.has_value());
    // The stalled root is still listed, only without its time, so a device keeps seeing the
    // folder.
    EXPECT_FALSE(rootsLater.roots[1].modifiedMs.has_value());
    EXPECT_LT(rootsAgain.ms, promptMs()) << "roots with the stalled folder";
    EXPECT_EQ(stalling->reads(), readsBefore);

    stalling->release();
    // The released reads return on other threads, so the mark is lifted a little later; a listing
    // sent before that could still come back truncated.
    ASSERT_TRUE(spinUntil([] { return !isRootStalled(QStringLiteral("r2")); }));
    const Timed later = ask(healthy, readRequest("list", QStringLiteral("r2")));
    ASSERT_TRUE(later.answer);
    const auto relisted = fromJsonText<FileListDto>(later.answer->body);
    // The folder recovers on the same server and connection, and its file, absent from the
    // truncated listings, is now there.
    ASSERT_EQ(relisted.entries.size(), 1);
    EXPECT_EQ(relisted.entries[0].name, QStringLiteral("b.txt"));
    EXPECT_FALSE(relisted.truncated);
}

} // namespace
