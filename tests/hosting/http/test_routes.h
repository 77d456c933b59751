#pragma once

// Routes that exercise the transport: echoing what a handler sees, receiving and sending
// streamed bodies, failing, and waiting.

#include "core/json/json_value.h"
#include "hosting/http/api_responses.h"
#include "hosting/http/device_body_source.h"
#include "hosting/http/rate_limiter.h"
#include "hosting/http/request_limits.h"
#include "hosting/http/request_router.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <QBuffer>
#include <qcoro/qcorotimer.h>
#include <QCryptographicHash>
#include <QTimer>
#include <stdexcept>

namespace wendaro::testing {

// Bytes 0, 1, 2, ... 250, 0, 1, ...: a body whose corruption or truncation shows.
inline QByteArray patternBytes(qsizetype size)
{
    // Tiled by doubling: a byte at a time, the large bodies cost seconds on a busy machine.
    QByteArray bytes(size, Qt::Uninitialized);
    char* data = bytes.data();
    for (qsizetype i = 0; i < std::min<qsizetype>(size, 251); ++i) {
        data[i] = char(i);
    }
    for (qsizetype filled = 251; filled < size; filled *= 2) {
        std::memcpy(data + filled, data, size_t(std::min(filled, size - filled)));
    }
    return bytes;
}

inline QByteArray sha1Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

struct TestRouteState {
    // Upload: what the handler received.
    QList<qsizetype> uploadChunkSizes;
    QByteArray uploadSha1;
    QString uploadFailure;
    // Download: the streamed bodies started, and the outcomes their sources reported (one
    // each, once the server is done with it).
    int downloadsStarted = 0;
    QList<bool> downloadOutcomes;
    // The waiting route runs until released.
    bool slowStarted = false;
    int slowRunning = 0;
    bool releaseSlow = false;
    bool slowFinished = false;
    // The ready route: chunks given so far, and how many had been given when the event loop
    // first ran a zero timer posted as the route answered (-1 while it has not run).
    int readyChunksGiven = 0;
    int readyChunksWhenLoopRan = -1;
    // The names of the marking route's requests, in the order they were handled.
    QStringList marks;
    // The limiter of the limited route, on a clock the test moves.
    std::chrono::microseconds now { 0 };
    RateLimiter limiter { 3, std::chrono::seconds(60), [this] { return now; } };
};

// A body source that yields fixed chunks and can announce more than it has, or say it ended
// only some time after its last chunk (as a file read on a busy worker does).
class ChunkListSource : public ResponseBodySource {
public:
    ChunkListSource(QList<QByteArray> chunks, std::shared_ptr<TestRouteState> state,
        std::chrono::milliseconds endDelay = std::chrono::milliseconds(0))
        : m_chunks(std::move(chunks))
        , m_state(std::move(state))
        , m_endDelay(endDelay)
    {
        ++m_state->downloadsStarted;
    }
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (m_chunks.isEmpty()) {
            co_await QCoro::sleepFor(m_endDelay);
            co_return std::nullopt;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return m_chunks.takeFirst();
    }
    void finish(bool completed) override { m_state->downloadOutcomes.append(completed); }

private:
    QList<QByteArray> m_chunks;
    std::shared_ptr<TestRouteState> m_state;
    std::chrono::milliseconds m_endDelay;
};

// A body source whose chunks are all there at once, as a file's in the page cache are.
class ReadyChunksSource : public ResponseBodySource {
public:
    ReadyChunksSource(int count, qsizetype size, std::shared_ptr<TestRouteState> state)
        : m_left(count)
        , m_size(size)
        , m_state(std::move(state))
    {
    }
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (m_left == 0) {
            co_return std::nullopt;
        }
        --m_left;
        ++m_state->readyChunksGiven;
        co_return QByteArray(m_size, 'r');
    }

private:
    int m_left;
    qsizetype m_size;
    std::shared_ptr<TestRouteState> m_state;
};

inline QCoro::Task<HttpResponse> echoRoute(HttpRequest& request)
{
    JsonValue body = JsonValue::object();
    body.insert(QStringLiteral("method"), request.method());
    body.insert(QStringLiteral("path"), request.path());
    body.insert(QStringLiteral("name"), request.queryParameter(QStringLiteral("name")).value_or(QString()));
    body.insert(QStringLiteral("remote"), request.remoteAddress());
    body.insert(QStringLiteral("fingerprint"), request.peerCertificateFingerprint());
    co_return jsonResponse(200, body);
}

inline QCoro::Task<HttpResponse> uploadRoute(std::shared_ptr<TestRouteState> state, HttpRequest& request)
{
    state->uploadChunkSizes.clear();
    state->uploadFailure.clear();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    qint64 total = 0;
    try {
        for (;;) {
            const std::optional<QByteArray> chunk = co_await request.body().readChunk();
            if (!chunk) {
                break;
            }
            state->uploadChunkSizes.append(chunk->size());
            total += chunk->size();
            hash.addData(*chunk);
        }
    } catch (const RequestBodyError& error) {
        state->uploadFailure = QString::fromUtf8(error.what());
        throw;
    }
    state->uploadSha1 = hash.result().toHex();
    JsonValue body = JsonValue::object();
    body.insert(QStringLiteral("bytes"), total);
    body.insert(QStringLiteral("sha1"), QString::fromLatin1(state->uploadSha1));
    co_return jsonResponse(200, body);
}

inline QCoro::Task<HttpResponse> limitedBodyRoute(HttpRequest& request)
{
    const std::optional<QString> text = co_await readLimitedBody(request);
    if (!text) {
        co_return bodyTooLargeResponse();
    }
    co_return jsonResponse(200, QString::number(text->size()));
}

inline QCoro::Task<HttpResponse> slowRoute(std::shared_ptr<TestRouteState> state)
{
    state->slowStarted = true;
    ++state->slowRunning;
    for (int i = 0; i < 2000 && !state->releaseSlow; ++i) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    --state->slowRunning;
    state->slowFinished = true;
    co_return jsonResponse(200, QStringLiteral("slow"));
}

inline HttpResponse downloadResponse(std::shared_ptr<TestRouteState> state, qsizetype size)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(patternBytes(size));
    buffer->open(QIODevice::ReadOnly);
    ++state->downloadsStarted;
    auto source = std::make_shared<DeviceBodySource>(
        std::move(buffer), [state](bool completed) { state->downloadOutcomes.append(completed); });
    return HttpResponse::streamed(200, source, size, { { "content-type", "application/octet-stream" } });
}

inline std::shared_ptr<RequestRouter> makeTestRouter(std::shared_ptr<TestRouteState> state)
{
    auto router = std::make_shared<RequestRouter>();
    router->get(QStringLiteral("/echo"), echoRoute);
    router->post(QStringLiteral("/echo"), echoRoute);
    router->get(QStringLiteral("/fail"), [](HttpRequest&) -> QCoro::Task<HttpResponse> {
        throw std::runtime_error("handler failed on purpose");
        co_return HttpResponse();
    });
    router->post(
        QStringLiteral("/upload"), [state](HttpRequest& request) { return uploadRoute(state, request); });
    router->post(QStringLiteral("/json"), limitedBodyRoute);
    router->get(QStringLiteral("/uri"), [](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        co_return isUriTooLong(request) ? uriTooLongResponse() : jsonResponse(200);
    });
    router->get(QStringLiteral("/limited"), [state](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        co_return state->limiter.tryAcquire(request.remoteAddress()) ? jsonResponse(200)
                                                                     : rateLimitResponse();
    });
    router->get(QStringLiteral("/download"), [state](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        co_return downloadResponse(
            state, request.queryParameter(QStringLiteral("size")).value_or("0").toLongLong());
    });
    router->get(QStringLiteral("/short"), [state](HttpRequest&) -> QCoro::Task<HttpResponse> {
        // Announces 100 bytes and has 60: the connection must be cut, not padded.
        auto source = std::make_shared<ChunkListSource>(QList<QByteArray> { QByteArray(60, 'x') }, state);
        co_return HttpResponse::streamed(200, source, 100);
    });
    router->get(QStringLiteral("/late-end"), [state](HttpRequest&) -> QCoro::Task<HttpResponse> {
        auto source = std::make_shared<ChunkListSource>(
            QList<QByteArray> { QByteArray(100, 'y') }, state, std::chrono::milliseconds(300));
        co_return HttpResponse::streamed(200, source, 100);
    });
    router->get(QStringLiteral("/chunks"), [state](HttpRequest&) -> QCoro::Task<HttpResponse> {
        auto source = std::make_shared<ChunkListSource>(
            QList<QByteArray> { "first line\n", "second line\n", "done\n" }, state);
        co_return HttpResponse::streamed(
            200, source, std::nullopt, { { "content-type", "application/x-ndjson" } });
    });
    router->get(QStringLiteral("/slow"), [state](HttpRequest&) { return slowRoute(state); });
    router->get(QStringLiteral("/mark"), [state](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        state->marks.append(request.queryParameter(QStringLiteral("name")).value_or(QString()));
        co_return jsonResponse(200);
    });
    router->get(QStringLiteral("/ready"), [state](HttpRequest&) -> QCoro::Task<HttpResponse> {
        constexpr int count = 64;
        constexpr qsizetype size = 1024;
        state->readyChunksGiven = 0;
        state->readyChunksWhenLoopRan = -1;
        QTimer::singleShot(0, [state] { state->readyChunksWhenLoopRan = state->readyChunksGiven; });
        auto source = std::make_shared<ReadyChunksSource>(count, size, state);
        co_return HttpResponse::streamed(200, source, count * size);
    });
    return router;
}

} // namespace wendaro::testing
