// How the send and receive time-outs of a request with a streamed body behave: the body
// may take any time within the send time-out, the answer is waited for only once the body
// is out, and a reader that lags behind never counts as a stalled peer.

#include "core/identity/pem_text.h"
#include "support/busy_machine.h"
#include "support/test_env.h"
#include "support/time_scale.h"
#include "transfers/api/byte_stream_device.h"
#include "transfers/clients/fake_peer_server.h"
#include "transfers/clients/generated_stream.h"
#include "transfers/clients/http_client_set.h"
#include "transfers/clients/peer_call.h"
#include "transfers/clients/peer_urls.h"
#include "transfers/clients/sink_peer_server.h"
#include "transfers/clients/test_identities.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QSslKey>

namespace wendaro {
namespace {

using testing::FakePeerServer;
using testing::GeneratedStream;
using testing::scaled;
using testing::testIdentity;
using namespace std::chrono_literals;

struct Finished {
    PeerFailure failure = PeerFailure::none;
    int status = -1;
};

Finished waitFor(PeerCall& call, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    EXPECT_TRUE(wendaro::testing::spinUntil([&] { return call.isFinished(); }, limit));
    return { call.failure(), call.statusCode() };
}

PeerRequest upload(quint16 port, QIODevice* body, qint64 size)
{
    PeerRequest request;
    request.method = "POST";
    request.url = apiUrl(ApiRoute::fileUploadContent, QStringLiteral("127.0.0.1"), port, {});
    request.expectedFingerprint = testIdentity(1).fingerprint();
    request.bodyDevice = body;
    request.bodySize = size;
    request.contentType = "application/octet-stream";
    return request;
}

struct PeerCallTimingTest : ::testing::Test {
    CertificatePinStore pins;
    FakePeerServer host { testIdentity(1) };
};

TEST_F(PeerCallTimingTest, ABodySlowerThanTheReceiveTimeoutStillGoesThrough)
{
    // The body takes longer than the receive time-out, which is still wide enough for the
    // host's answer on a busy machine.
    const int receiveMs = int(scaled(2000ms).count());
    auto client = createApiClient(20'000, testIdentity(0), pins, receiveMs, 60'000);
    ByteStreamDevice body(std::make_unique<GeneratedStream>(8 * 1024, 1024, receiveMs / 5), 8 * 1024);
    std::unique_ptr<PeerCall> call = client->start(upload(host.port(), &body, 8 * 1024));
    const Finished done = waitFor(*call);
    EXPECT_EQ(done.failure, PeerFailure::none);
    EXPECT_EQ(done.status, 200);
    ASSERT_EQ(host.requests.size(), 1);
    EXPECT_EQ(host.requests[0].body.size(), 8 * 1024);
    // The device's last paced read, which finds the end, is still waiting on its pace: let it
    // return so that its frame ends with the test rather than being left at exit.
    wendaro::testing::spinUntil([] { return false; }, std::chrono::milliseconds(2 * receiveMs / 5));
}

TEST_F(PeerCallTimingTest, SendingIsBoundedByTheSendTimeoutAndTheAnswerByTheReceiveTimeout)
{
    struct Case {
        const char* name;
        qint64 stallAfter;
        bool hostHangs;
        PeerFailure expected;
    };
    const Case cases[] = {
        { "body stalls part way", 2048, false, PeerFailure::sendTimeout },
        { "body out, host silent", -1, true, PeerFailure::receiveTimeout },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.answer.hang = c.hostHangs;
        // Bounds that only a stall reaches: the 4 KiB body is out far within the send time-out.
        auto client
            = createApiClient(20'000, testIdentity(0), pins, scaled(1000ms).count(), scaled(2000ms).count());
        auto stream = std::make_unique<GeneratedStream>(4096, 1024, 0, c.stallAfter);
        GeneratedStream* source = stream.get();
        ByteStreamDevice body(std::move(stream), 4096);
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<PeerCall> call = client->start(upload(host.port(), &body, 4096));
        EXPECT_EQ(waitFor(*call).failure, c.expected);
        EXPECT_GE(clock.elapsed(), scaled(940ms).count()); // a coarse Qt timer may fire up to 5% early
        source->endStall();
        EXPECT_TRUE(wendaro::testing::spinUntil([&] { return source->ended; }));
    }
}

TEST_F(PeerCallTimingTest, AReaderThatPausesIsNotAStalledPeer)
{
    // Wide enough that the in-process peer starts its answer within it, stretched by the load
    // of a busy machine, where the handshake and the first bytes wait for cores: only the wait
    // after the first bytes is what this shows.
    const int receiveMs = int(scaled(wendaro::testing::stretchedForLoad(3000ms)).count());
    host.answer.body = QByteArray(4 * 1024 * 1024, 'r');
    auto client = createApiClient(20'000, testIdentity(0), pins, receiveMs, 20'000);
    PeerRequest get;
    get.url = apiUrl(ApiRoute::fileContent, QStringLiteral("127.0.0.1"), host.port(), {});
    get.expectedFingerprint = testIdentity(1).fingerprint();
    std::unique_ptr<PeerCall> call = client->start(get);
    call->reply()->setReadBufferSize(64 * 1024);
    ASSERT_TRUE(wendaro::testing::spinUntil(
        [&] { return call->isFinished() || call->reply()->bytesAvailable() > 0; }, std::chrono::seconds(60)));
    // The reader looks away for more than two receive time-outs while the buffer holds bytes.
    QElapsedTimer away;
    away.start();
    wendaro::testing::spinUntil([&] { return call->isFinished() || away.elapsed() >= receiveMs * 5 / 2; },
        std::chrono::milliseconds(receiveMs * 3));
    EXPECT_EQ(call->failure(), PeerFailure::none);
    qint64 read = 0;
    ASSERT_TRUE(wendaro::testing::spinUntil(
        [&] {
            read += call->reply()->readAll().size();
            return call->isFinished() && call->reply()->bytesAvailable() == 0;
        },
        std::chrono::seconds(120)));
    EXPECT_EQ(call->failure(), PeerFailure::none);
    EXPECT_EQ(read, host.answer.body.size());
}

// An answer whose arrived bytes the test sets: the network layer's hand-over in blocks is
// timing-dependent, so the buffer a bounded reader leaves unread is shown here directly.
class HeldReply : public QNetworkReply {
public:
    HeldReply()
    {
        setRequest(QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:1/"))));
        open(QIODevice::ReadOnly);
    }
    void arrive(qint64 count) { m_unread += count; }
    qint64 bytesAvailable() const override { return m_unread + QNetworkReply::bytesAvailable(); }
    void abort() override
    {
        setError(OperationCanceledError, QStringLiteral("aborted"));
        setFinished(true);
        Q_EMIT finished();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, m_unread);
        std::fill_n(data, count, 'r');
        m_unread -= count;
        return count;
    }

private:
    qint64 m_unread = 0;
};

TEST(PeerCallReceiveWait, UnreadBytesOfABoundedReaderHoldTheWaitUntilItCatchesUp)
{
    constexpr qint64 kLimit = 64 * 1024;
    constexpr int kReceiveMs = 100;
    struct Case {
        const char* name;
        qint64 unread;
    };
    const Case cases[] = {
        { "buffer full", kLimit },
        { "buffer resting below its limit", kLimit * 3 / 4 },
        { "a single byte", 1 },
    };
    CertificatePinStore pins;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = std::make_unique<HeldReply>();
        reply->setReadBufferSize(kLimit);
        PeerCall call(reply.get(), {}, PeerTimeouts { 0, kReceiveMs, 0 }, pins);
        reply->arrive(c.unread);
        // Many receive time-outs pass while the reader looks away.
        QElapsedTimer away;
        away.start();
        wendaro::testing::spinUntil([&] { return away.elapsed() >= 6 * kReceiveMs; });
        EXPECT_FALSE(call.isFinished());
        EXPECT_EQ(call.failure(), PeerFailure::none);
        // Once it has read everything, a silent peer is a stalled one.
        EXPECT_EQ(reply->readAll().size(), c.unread);
        ASSERT_TRUE(wendaro::testing::spinUntil([&] { return call.isFinished(); }));
        EXPECT_EQ(call.failure(), PeerFailure::receiveTimeout);
    }
}

using testing::ResidentGrowth;
using testing::SinkPeerServer;

TEST_F(PeerCallTimingTest, ALargeBodyStreamsWithoutBeingHeldInMemory)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer keeps freed blocks in a quarantine, so the resident "
                    "size no longer tells what the client holds";
#endif
    constexpr qint64 kSize = 256LL * 1024 * 1024;
    SinkPeerServer sink(testIdentity(1));
    auto client = createApiClient(2000, testIdentity(0), pins, 5000, 600'000);
    auto stream = std::make_unique<GeneratedStream>(kSize, 256 * 1024, 0);
    GeneratedStream* source = stream.get();
    sink.pulled = [source] { return source->pulled; };
    ByteStreamDevice body(std::move(stream), kSize);
    ResidentGrowth growth;
    std::unique_ptr<PeerCall> call = client->start(upload(sink.port(), &body, kSize));
    const Finished done = waitFor(*call, std::chrono::seconds(240));
    growth.stop();
    EXPECT_EQ(done.failure, PeerFailure::none);
    EXPECT_EQ(sink.bodyBytes, kSize);
    // The host saw the first byte long before the whole body was read from the source...
    EXPECT_GE(sink.pulledAtFirstBodyByte, 0);
    EXPECT_LT(sink.pulledAtFirstBodyByte, kSize / 4);
    // ...and the client never held a good part of it.
    EXPECT_LT(growth.peak(), 64LL * 1024 * 1024) << "peak growth " << growth.peak() / (1024 * 1024) << " MiB";
}

} // namespace
} // namespace wendaro
