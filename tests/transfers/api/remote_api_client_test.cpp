/*
 * Runs the files client against a fake HTTPS host on loopback and checks both ends of each
 * exchange. A test sets the answer the host will give, drives a client call to its end with
 * runTask, and compares the returned record or the exception, and often the request the host
 * recorded, with what is expected. An answer stays set until the test replaces it, so the steps
 * inside one test depend on their order. Bodies are streamed in both directions, with sizes and
 * failures chosen to meet the edges of the buffering.
 */
#include "core/records/mapping_error.h"
#include "transfers/api/client_test_fixture.h"
#include "transfers/api/remote_api_client.h"
#include "transfers/clients/certificate_pin_store.h"

#include <deque>
#include <gtest/gtest.h>
#include <QTimer>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Runs the call and hands back the RemoteApiException it ends with, so that several expectations
// can look at one failure. An exception of another type passes through and fails the test. A call
// that succeeds is reported by ADD_FAILURE, and the exception with empty texts lets the caller's
// checks go on.
RemoteApiException failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const RemoteApiException& error) {
        return error;
    }
    ADD_FAILURE() << "no RemoteApiException";
    return RemoteApiException(QString(), QString());
}

// Bytes handed out in fixed pieces, failing part way when told to.
class PiecesBody : public ByteStream {
public:
    PiecesBody(QByteArray data, qsizetype piece)
        : m_data(std::move(data))
        , m_piece(piece)
    {
    }
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        // Tested before a chunk is cut: with m_failAt at 128 KiB and pieces of 64 KiB, two chunks
        // go out and the third call throws.
        if (m_failAt >= 0 && m_at >= m_failAt)
            throw std::runtime_error("disk read failed");
        if (m_at >= m_data.size())
            co_return std::nullopt;
        // mid() cuts the last piece to what is left. In pieces of 64 KiB, 2 MiB + 17 bytes gives
        // 32 full chunks and one of 17 bytes; m_at then equals the size and the next call ends the
        // stream.
        QByteArray chunk = m_data.mid(m_at, m_piece);
        m_at += chunk.size();
        co_return chunk;
    }
    QCoro::Task<void> close() override { co_return; }
    // The offset from which next() throws; a negative value turns the failure off. An offset
    // inside a chunk takes effect only at the following call.
    qsizetype m_failAt = -1;

private:
    QByteArray m_data;
    qsizetype m_piece;
    qsizetype m_at = 0;
};

// GoogleTest builds this anew for each test, so recorded requests, answers and log entries do not
// carry over from one test to the next.
struct RemoteApiClientTest : ::testing::Test {
    ClientFixture fixture;
    // Refers to an object that the fixture's container owns, so it has to stay declared after the
    // fixture.
    RemoteApiClient& client = fixture.container().read(remoteApiClientProvider);
};

TEST_F(RemoteApiClientTest, ListSendsTheQueryVerbatimExpectsTheHostAndLogs)
{
    // The plus in the name must come back unchanged, while the extension TXT is expected in lower
    // case.
    fixture.host.answer.body = R"({"entries":[{"rootId":"r","relativePath":"a+b.txt","name":"a+b.txt",)"
                               R"("kind":"file","extension":"TXT","sizeBytes":3}],"truncated":true})";
    const FileListDto listing
        = runTask(client.listFolder(fixture.device(), fixture.favorite(), "r 1", "", nullptr));
    ASSERT_EQ(listing.entries.size(), 1);
    EXPECT_EQ(listing.entries[0].relativePath, QStringLiteral("a+b.txt"));
    EXPECT_EQ(listing.entries[0].extension, QStringLiteral("txt"));
    EXPECT_TRUE(listing.truncated);
    ASSERT_EQ(fixture.host.requests.size(), 1);
    EXPECT_EQ(fixture.host.requests[0].method, "GET");
    // The plus of the pair id becomes %2B and the space in the root id %20. The empty path is
    // still sent, as "path=", rather than left out.
    EXPECT_EQ(
        fixture.host.requests[0].target, "/zelcor/remote/wendaro/list?pairId=pair%2Bid&rootId=r%201&path=");
    EXPECT_TRUE(fixture.logContains(QStringLiteral("[TCP] Files request to Host, 127.0.0.1")));
    // The request registered the host's certificate as the one expected at its address.
    EXPECT_EQ(fixture.container()
                  .read(certificatePinStoreProvider)
                  .expectedFingerprints("127.0.0.1", fixture.host.port()),
        QList<Fingerprint> { hostSideIdentity().fingerprint() });
}

TEST_F(RemoteApiClientTest, PostsCarryTheRecordBodies)
{
    // One answer for each call, in the order of the calls below. The handler takes them from the
    // front without looking for an empty queue, so a call added or moved below needs the same
    // change here.
    std::deque<QByteArray> answers {
        R"({"rootId":"r","relativePath":"d/new.txt","name":"new.txt","kind":"file","extension":"txt"})",
        R"({"deletedPath":"d/x","mode":"trash"})",
        R"({"rootId":"r","relativePath":"d/sub","name":"sub","kind":"directory","extension":""})",
        R"({"sessionId":"s1","files":{"f1":{"token":"t1","targetName":"a (1).txt"}}})",
        R"({"canceled":true})",
    };
    fixture.host.handler = [&](const FakePeerServer::Request&) {
        FakePeerServer::Answer answer;
        answer.body = answers.front();
        answers.pop_front();
        return answer;
    };
    const Device device = fixture.device();
    const FavoriteDevice favorite = fixture.favorite();
    EXPECT_EQ(
        runTask(client.renameRemoteEntry(device, favorite, "r", "d/old.txt", "new.txt")).name, "new.txt");
    EXPECT_EQ(runTask(client.deleteRemoteEntry(device, favorite, "r", "d/x", std::nullopt)).mode, "trash");
    EXPECT_EQ(
        runTask(client.createRemoteFolder(device, favorite, "r", "d", "sub")).kind, FileEntryKind::directory);
    const PrepareUploadResponseDto prepared = runTask(client.prepareRemoteUpload(device, favorite, "r", "d",
        { UploadFileMetadataDto { "f1", "a.txt", 3, std::nullopt, std::nullopt } },
        { { "f1", UploadConflictPolicy::keepBoth } }, std::nullopt));
    EXPECT_EQ(prepared.files.value("f1").targetName, "a (1).txt");
    runVoidTask(client.cancelRemoteUpload(device, favorite, "s1"));

    const QList<FakePeerServer::Request>& sent = fixture.host.requests;
    // Stops the test on a wrong count, because the loop below indexes five requests.
    ASSERT_EQ(sent.size(), 5);
    // The bodies are compared byte for byte, so the order of the keys counts. Values that are not
    // given, such as permanentRetryToken or mimeType, must appear as null and not be left out.
    const std::pair<ApiRoute, QByteArray> expected[] = {
        { ApiRoute::fileEntryRename,
            R"({"pairId":"pair+id","rootId":"r","path":"d/old.txt","newName":"new.txt"})" },
        { ApiRoute::fileEntryDelete,
            R"({"pairId":"pair+id","rootId":"r","path":"d/x","permanentRetryToken":null})" },
        { ApiRoute::fileFolderCreate, R"({"pairId":"pair+id","rootId":"r","parentPath":"d","name":"sub"})" },
        { ApiRoute::fileUploadPrepare,
            R"({"pairId":"pair+id","sessionId":null,"rootId":"r","parentPath":"d","files":[{"id":"f1","name":"a.txt",)"
            R"("size":3,"mimeType":null,"modifiedMs":null}],"conflictPolicies":{"f1":"keepBoth"}})" },
        { ApiRoute::fileUploadCancel, R"({"pairId":"pair+id","sessionId":"s1"})" },
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sent[i].method, "POST");
        EXPECT_EQ(QString::fromLatin1(sent[i].path()), apiRoutePath(expected[i].first)) << i;
        EXPECT_EQ(sent[i].body, expected[i].second) << i;
    }
}

TEST_F(RemoteApiClientTest, HostErrorsAndBrokenAnswers)
{
    // The retry token inside the details has to reach the caller together with the status; a
    // mapping that kept just the code and the message would lose it.
    fixture.host.answer = answerWith(
        409, apiError("trash-unavailable", "Trash is unavailable", R"({"permanentRetryToken":"tok"})"));
    const RemoteApiException trash = failureOf([&] {
        runTask(client.deleteRemoteEntry(fixture.device(), fixture.favorite(), "r", "x", std::nullopt));
    });
    EXPECT_EQ(trash.code(), QStringLiteral("trash-unavailable"));
    EXPECT_EQ(trash.details().member(u"permanentRetryToken")->toString(), QStringLiteral("tok"));
    EXPECT_EQ(trash.statusCode(), 409);

    // An empty body carries no host code, so the status alone picks the code.
    fixture.host.answer = answerWith(403, "");
    EXPECT_EQ(failureOf([&] {
        runTask(client.listFolder(fixture.device(), fixture.favorite(), "r", "", nullptr));
    }).code(),
        QStringLiteral("forbidden"));

    // A 2xx answer that is no JSON object is a decoding error, not a host failure.
    fixture.host.answer = answerWith(200, "[]");
    EXPECT_THROW(
        runTask(client.listFolder(fixture.device(), fixture.favorite(), "r", "", nullptr)), MappingError);
}

TEST_F(RemoteApiClientTest, NoRequestLeavesWithoutPairIdOrToAnotherCertificate)
{
    FavoriteDevice unpaired = fixture.favorite();
    unpaired.pairId.reset();
    EXPECT_EQ(
        failureOf([&] { runTask(client.listFolder(fixture.device(), unpaired, "r", "", nullptr)); }).code(),
        QStringLiteral("unpaired"));
    // The call has to fail before it connects: a count of zero shows that the missing pair id is
    // noticed on the client's side and not left for the host to refuse.
    EXPECT_EQ(fixture.host.connections, 0);

    // Only the port is changed. The device and the favorite still name the usual host's hash, so
    // the certificate is the one thing that can cause the refusal.
    FakePeerServer impostor(strangerIdentity());
    Device device = fixture.device();
    device.port = impostor.port();
    const RemoteApiException refused
        = failureOf([&] { runTask(client.listFolder(device, fixture.favorite(), "r", "", nullptr)); });
    EXPECT_EQ(refused.code(), QStringLiteral("network-error"));
    // The code network-error is shared with other failures; the kind of failure is what tells a
    // rejected certificate from a host that is down.
    EXPECT_EQ(refused.failure(), PeerFailure::pinRejected);
    // The rejection must come before the request is written, or the pair id in its query would
    // reach a server with the wrong certificate.
    EXPECT_EQ(impostor.bytesReceived, 0);
    EXPECT_TRUE(impostor.requestLines.isEmpty());
}

TEST_F(RemoteApiClientTest, RefusedConnectionAndCancelKeepTheirOwnOutcome)
{
    Device closed = fixture.device();
    {
        // Lives just long enough to yield a port. After the block nothing listens there, so the
        // connection is refused.
        FakePeerServer gone(hostSideIdentity());
        closed.port = gone.port();
    }
    const RemoteApiException refused
        = failureOf([&] { runTask(client.listFolder(closed, fixture.favorite(), "r", "", nullptr)); });
    EXPECT_EQ(refused.code(), QStringLiteral("network-error"));
    EXPECT_EQ(refused.failure(), PeerFailure::connection);

    fixture.host.answer.hang = true;
    auto cancel = std::make_shared<CancelToken>();
    // The host never answers while hang is set, so after 200 ms the cancel meets a request that is
    // still waiting. The token is also the timer's context object, and the lambda's own shared
    // pointer keeps it alive until the timer fires.
    QTimer::singleShot(200, cancel.get(), [cancel] { cancel->cancel(QStringLiteral("Browser closed")); });
    const RemoteApiException canceled = failureOf(
        [&] { runTask(client.listFolder(fixture.device(), fixture.favorite(), "r", "", cancel)); });
    EXPECT_EQ(canceled.code(), QStringLiteral("network-error"));
    EXPECT_EQ(canceled.failure(), PeerFailure::canceled);
}

// Takes the stream by reference, so the stream must outlive the task. That holds in these tests,
// as runTask waits for the end while the response still owns the body.
QCoro::Task<QByteArray> readAll(ByteStream& stream)
{
    QByteArray all;
    while (std::optional<QByteArray> chunk = co_await stream.next())
        all += *chunk;
    co_return all;
}

TEST_F(RemoteApiClientTest, ContentStreamsWithItsHeaders)
{
    RemoteContentResponse content;
    // Bodies smaller than what the stream gathers before handing on, and many times larger
    // than the reply's read buffer (a reader that leaves bytes in it must not stall the reply).
    for (const qsizetype size :
        { qsizetype(100 * 1024), qsizetype(300 * 1024), qsizetype(6 * 1024 * 1024 + 3) }) {
        SCOPED_TRACE(size);
        QByteArray data(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i) {
            // The pattern repeats every 253 bytes, which shares no factor with a power of two. A
            // block of 64 KiB moves it on by 9, so swapped or repeated blocks show up in the
            // comparison even when the total size is right.
            data[i] = char(i % 253);
        }
        fixture.host.answer = answerWith(200, data, "text/plain; charset=utf-8");
        content = runTask(client.openContent(
            fixture.device(), fixture.favorite(), "r", "a b.txt", FileContentPurpose::download, nullptr));
        EXPECT_EQ(content.contentLength, data.size());
        // The charset parameter is cut off; only the type itself is kept.
        EXPECT_EQ(content.mediaType, QStringLiteral("text/plain"));
        EXPECT_EQ(runTask(readAll(*content.body)), data);
        EXPECT_TRUE(fixture.host.requests.last().target.endsWith("&path=a%20b.txt&purpose=download"));
    }

    // With neither a length nor a content type, the closing of the connection marks the end of the
    // body. Both values must then read as absent, not as 0 or an empty text.
    fixture.host.answer = answerWith(200, "abc", {});
    fixture.host.answer.closeInsteadOfLength = true;
    content = runTask(client.openContent(
        fixture.device(), fixture.favorite(), "r", "a", FileContentPurpose::download, nullptr));
    EXPECT_EQ(content.contentLength, std::nullopt);
    EXPECT_EQ(content.mediaType, std::nullopt);
    EXPECT_EQ(runTask(readAll(*content.body)), "abc");

    // The error has to come out of openContent itself, with the message from the JSON body, before
    // the caller is given a stream to read.
    fixture.host.answer = answerWith(404, apiError("entry-unavailable", "Gone"));
    EXPECT_EQ(failureOf([&] {
        runTask(client.openContent(
            fixture.device(), fixture.favorite(), "r", "a", FileContentPurpose::download, nullptr));
    }).message(),
        QStringLiteral("Gone"));
}

TEST_F(RemoteApiClientTest, TreeStreamsItsLines)
{
    // Two lines of JSON, each ended by a line feed. Without the done line the stream would end
    // with incomplete-tree.
    fixture.host.answer.body
        = R"({"type":"file","entry":{"rootId":"r","relativePath":"d/a","name":"a","kind":"file","extension":""}})"
          "\n{\"type\":\"done\"}\n";
    std::unique_ptr<FileEntryStream> tree
        = runTask(client.streamTree(fixture.device(), fixture.favorite(), "r", "d", nullptr));
    const std::optional<FileEntryDto> first = runTask(tree->next());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->relativePath, QStringLiteral("d/a"));
    // The done line is not handed out as an entry: an empty value is the regular end.
    EXPECT_FALSE(runTask(tree->next()));
    EXPECT_EQ(fixture.host.requests.last().path(), "/zelcor/remote/wendaro/tree");
}

TEST_F(RemoteApiClientTest, UploadStreamsTheBodyWithProgressAndStreamFailuresWin)
{
    const QByteArray data(2 * 1024 * 1024 + 17, 'u');
    fixture.host.answer.body
        = R"({"rootId":"r","relativePath":"up.bin","name":"up.bin","kind":"file","extension":"bin"})";
    qint64 lastSent = 0;
    qint64 lastTotal = 0;
    const FileEntryDto stored = runTask(client.uploadFileContent(
        fixture.device(), fixture.favorite(), "s1", "f1", "t+1", "application/octet-stream", data.size(),
        std::make_unique<PiecesBody>(data, 64 * 1024),
        [&](qint64 sent, qint64 total) {
            // Only the last report is kept. After a complete upload, both numbers must be the full
            // 2097169 bytes.
            lastSent = sent;
            lastTotal = total;
        },
        nullptr));
    EXPECT_EQ(stored.name, QStringLiteral("up.bin"));
    const FakePeerServer::Request& sent = fixture.host.requests.last();
    // The ids and the token travel in the query, because the body is the bare content of the file.
    // The plus of the token is encoded like that of the pair id.
    EXPECT_EQ(sent.target,
        "/zelcor/remote/wendaro/upload/content?pairId=pair%2Bid&sessionId=s1&fileId=f1&token=t%2B1");
    EXPECT_EQ(sent.body, data);
    EXPECT_TRUE(sent.head.contains("content-type: application/octet-stream"));
    EXPECT_EQ(lastSent, data.size());
    EXPECT_EQ(lastTotal, data.size());

    auto failing = std::make_unique<PiecesBody>(data, 64 * 1024);
    // A multiple of the piece, so the failure comes after exactly two chunks, when the upload is
    // already under way.
    failing->m_failAt = 128 * 1024;
    EXPECT_THROW(runTask(client.uploadFileContent(fixture.device(), fixture.favorite(), "s1", "f2", "t", "x",
                     data.size(), std::move(failing), {}, nullptr)),
        std::runtime_error);

    // Content that ends short of its announced size fails instead of waiting for the rest.
    EXPECT_THROW(runTask(client.uploadFileContent(fixture.device(), fixture.favorite(), "s1", "f4", "t", "x",
                     10, std::make_unique<PiecesBody>("abc", 3), {}, nullptr)),
        std::runtime_error);

    // The user cancels while the host has not answered yet.
    fixture.host.answer.hang = true;
    auto cancel = std::make_shared<CancelToken>();
    // The three bytes are ready at once, so by the time this fires the upload should be waiting
    // for the answer that hang holds back.
    QTimer::singleShot(200, cancel.get(), [cancel] { cancel->cancel(QStringLiteral("Canceled")); });
    const RemoteApiException canceled = failureOf([&] {
        runTask(client.uploadFileContent(fixture.device(), fixture.favorite(), "s1", "f3", "t", "x", 3,
            std::make_unique<PiecesBody>("abc", 3), {}, cancel));
    });
    EXPECT_EQ(canceled.failure(), PeerFailure::canceled);
}

} // namespace
} // namespace wendaro
