// Unpaired peers flooding the files API with large bodies of many keys must not slow down
// a paired device: they are refused before their bodies are read.

#include "files_api_fixture.h"
#include "hosting/http/test_tls_client.h"
#include "support/busy_machine.h"
#include "support/descriptor_limit.h"
#include "support/time_scale.h"

#include <algorithm>
#include <QElapsedTimer>

using namespace wendaro;
using namespace wendaro::testing;
using namespace std::chrono_literals;

namespace {

// 64 KiB of about 5,000 distinct keys: quadratic work for a parser that scans its members.
QByteArray manyKeyBody()
{
    QByteArray body = R"({"pairId":"guess","rootId":"r1","parentPath":"","name":"x")";
    for (int i = 0; body.size() < 65000; ++i) {
        body += ",\"key" + QByteArray::number(i) + "\":" + QByteArray::number(i);
    }
    return body + "}";
}

QByteArray createRequestHead(qsizetype bodySize)
{
    return "POST /zelcor/remote/wendaro/folder/create HTTP/1.1\r\nHost: a\r\n"
           "content-type: application/json\r\ncontent-length: "
        + QByteArray::number(bodySize) + "\r\n\r\n";
}

} // namespace

using FilesApiUnderLoad = FilesApiTest;

TEST_F(FilesApiUnderLoad, APairedDeviceIsAnsweredPromptlyWhileUnpairedPeersSendManyKeyBodies)
{
    const quint16 port = listen();
    const QByteArray body = manyKeyBody();
    const QByteArray flood = createRequestHead(body.size()) + body;

    // 32 unpaired peers, each from an address of its own, each sending three times.
    constexpr int kPeers = 32;
    constexpr int kRounds = 3;
    std::vector<std::unique_ptr<RawTlsClient>> peers(kPeers);
    std::vector<int> sent(kPeers, 0);
    int refused = 0;
    const auto keepFlooding = [&] {
        for (int i = 0; i < kPeers; ++i) {
            // Also once closed: the refusal and the close come together, and on a busy machine
            // both are in before the answer was looked at.
            if (peers[i]) {
                if (const std::optional<RawResponse> answer = peers[i]->pollResponse()) {
                    refused += answer->status == 401 || answer->status == 429 ? 1 : 0;
                }
            }
            if (peers[i] && !peers[i]->isClosed()) {
                continue;
            }
            if (sent[i] == kRounds) {
                continue;
            }
            peers[i] = std::make_unique<RawTlsClient>(port, nullptr);
            peers[i]->bindTo(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i)));
            if (peers[i]->connect(5s)) {
                peers[i]->send(flood);
            }
            ++sent[i];
        }
    };

    RawTlsClient paired(port);
    ASSERT_TRUE(paired.connect());
    const QByteArray list = "GET /zelcor/remote/wendaro/list?pairId=" + QByteArray(kPairId)
        + "&rootId=r1 HTTP/1.1\r\nHost: a\r\n\r\n";
    std::vector<qint64> answerMs;
    for (int i = 0; i < 30; ++i) {
        keepFlooding();
        QElapsedTimer timer;
        timer.start();
        paired.send(list);
        const std::optional<RawResponse> answer = paired.readResponse(false, 20s);
        ASSERT_TRUE(answer) << i;
        ASSERT_EQ(answer->status, 200) << answer->body.constData();
        answerMs.push_back(timer.elapsed());
    }
    std::sort(answerMs.begin(), answerMs.end());
    // 50 ms on an idle machine; on a busy one, or in the slower instrumented build, every
    // answer waits longer, which says nothing about the flood (that the flood is not read is
    // shown below without a clock).
    EXPECT_LT(answerMs[answerMs.size() / 2], scaled(stretchedForLoad(50ms)).count())
        << "median answer time of the paired device";
    // The rest of the flood's 96 handshakes and refusals: a busy machine takes many times as long.
    spinUntil(
        [&] {
            keepFlooding();
            return std::all_of(sent.begin(), sent.end(), [](int n) { return n == kRounds; })
                && std::all_of(
                    peers.begin(), peers.end(), [](const auto& peer) { return !peer || peer->isClosed(); });
        },
        stretchedForLoad(30s));
    EXPECT_GT(refused, kPeers) << "the unpaired peers were answered, not left waiting";
}

TEST_F(FilesApiUnderLoad, AnUnpairedPeerIsRefusedBeforeItsBodyArrives)
{
    const quint16 port = listen();
    const QByteArray body = manyKeyBody();
    RawTlsClient unpaired(port, nullptr);
    ASSERT_TRUE(unpaired.connect());
    // Only the head and the first bytes of the body: the refusal must not wait for the rest.
    unpaired.send(createRequestHead(body.size()) + body.first(1000));
    const std::optional<RawResponse> answer = unpaired.readResponse(false, 30s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 401) << answer->body.constData();
}

TEST_F(FilesApiUnderLoad, RequestsFindingNoDescriptorAreAskedToRetryAndServedOnceDescriptorsAreFree)
{
    if (wendaro::testing::kSanitizersNeedFreeDescriptors)
        GTEST_SKIP() << "the sanitizers need free descriptors of their own";
    const quint16 port = listen();
    RawTlsClient paired(port);
    ASSERT_TRUE(paired.connect());
    const QByteArray pairId(kPairId);
    // A tree answers 200 before it walks and reports a failure inside its stream, so it is
    // not among these.
    const QByteArray requests[] = {
        "GET /zelcor/remote/wendaro/list?pairId=" + pairId + "&rootId=r1 HTTP/1.1\r\nHost: a\r\n\r\n",
        "GET /zelcor/remote/wendaro/content?pairId=" + pairId
            + "&rootId=r1&path=a.txt HTTP/1.1\r\nHost: a\r\n\r\n",
    };
    writeFile(QStringLiteral("a.txt"), "alpha");
    {
        DescriptorLimit limit;
        ASSERT_TRUE(limit.set(rlim_t(openDescriptors())));
        DescriptorFiller filler;
        for (const QByteArray& request : requests) {
            SCOPED_TRACE(request.constData());
            paired.send(request);
            const std::optional<RawResponse> answer = paired.readResponse(false, 20s);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 503) << answer->body.constData();
            EXPECT_EQ(answer->header("retry-after").value_or(QByteArray()), "1");
        }
    }
    for (const QByteArray& request : requests) {
        SCOPED_TRACE(request.constData());
        paired.send(request);
        const std::optional<RawResponse> answer = paired.readResponse(false, 20s);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200) << answer->body.constData();
    }
}
