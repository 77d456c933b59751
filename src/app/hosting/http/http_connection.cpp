#include "hosting/http/http_connection.h"

#include "core/identity/fingerprint.h"
#include "core/logging/logger.h"
#include "core/records/network_endpoint.h"
#include "hosting/http/idle_socket_buffers.h"
#include "hosting/http/request_parser.h"

#include <algorithm>
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QScopeGuard>
#include <QSslCertificate>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace wendaro {

namespace {

const Logger& serverLogger()
{
    static const Logger logger(QStringLiteral("Server"));
    return logger;
}

// Fields the connection writes itself, from the body it actually sends.
bool isFramingField(QByteArrayView name)
{
    return name.compare("content-length", Qt::CaseInsensitive) == 0
        || name.compare("transfer-encoding", Qt::CaseInsensitive) == 0
        || name.compare("connection", Qt::CaseInsensitive) == 0;
}

bool isTokenCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isFieldName(QByteArrayView name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), isTokenCharacter);
}

// A value with a line break would let a handler's text start a field or a body of its own.
QByteArray safeFieldValue(QByteArray value)
{
    for (char& c : value) {
        if (c == '\r' || c == '\n' || c == '\0') {
            c = ' ';
        }
    }
    return value;
}

// The seconds a client is asked to wait after a request found no descriptor free.
constexpr int kRetryAfterShortageSeconds = 1;

// The process or the system had no file descriptor left for the request.
bool isDescriptorShortage(const std::exception& failure)
{
    const auto* error = dynamic_cast<const std::system_error*>(&failure);
    if (!error) {
        return false;
    }
    const std::error_condition condition = error->code().default_error_condition();
    return condition == std::errc::too_many_files_open
        || condition == std::errc::too_many_files_open_in_system;
}

bool statusHasBody(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

class ConnectionRequestBody : public HttpRequestBody {
public:
    ConnectionRequestBody(std::shared_ptr<HttpConnection> connection, quint64 request)
        : m_connection(std::move(connection))
        , m_request(request)
    {
    }

    QCoro::Task<std::optional<QByteArray>> readChunk() override
    {
        co_return co_await m_connection->readBodyChunk(m_request);
    }
    QCoro::Task<std::optional<QByteArray>> readAll(qint64 maxBytes) override
    {
        m_connection->limitBodyTime(m_request);
        co_return co_await HttpRequestBody::readAll(maxBytes);
    }
    void close() override { m_connection->closeBody(m_request); }
    bool isComplete() const override { return m_connection->isBodyComplete(m_request); }

private:
    std::shared_ptr<HttpConnection> m_connection;
    quint64 m_request;
};

} // namespace

class HttpConnection::Wake {
public:
    explicit Wake(HttpConnection& connection)
        : m_connection(connection)
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_connection.m_waiter = waiter; }
    void await_resume() const noexcept { }

private:
    HttpConnection& m_connection;
};

HttpConnection::HttpConnection(QSslSocket* socket, RequestHandler handler, HttpServerLimits limits)
    : m_socket(socket)
    , m_handler(std::move(handler))
    , m_limits(limits)
{
    m_remoteAddress = addressText(socket->peerAddress());
    if (const std::optional<Fingerprint> peer = Fingerprint::ofCertificate(socket->peerCertificate())) {
        m_peerFingerprint = peer->toString();
    }
    m_serverAuthority = endpointText(addressText(socket->localAddress()), socket->localPort());
    m_timer.setSingleShot(true);
}

HttpConnection::~HttpConnection()
{
    // While the application object is being torn down its pending events are destroyed
    // under the event-list lock; posting (deleteLater) from here would deadlock.
    if (!m_socket || QCoreApplication::closingDown()) {
        return;
    }
    m_socket->disconnect(&m_timer);
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        m_socket->deleteLater();
    } else {
        // Let the TLS close and the last bytes go out before the socket goes.
        QObject::connect(m_socket, &QAbstractSocket::disconnected, m_socket, &QObject::deleteLater);
        QTimer::singleShot(m_limits.lingerTimeout, m_socket, &QObject::deleteLater);
        m_socket->disconnectFromHost();
    }
}

void HttpConnection::start(std::function<void()> onEnded, std::function<void()> onBuffersFreed)
{
    m_onEnded = std::move(onEnded);
    m_onBuffersFreed = std::move(onBuffersFreed);
    m_self = shared_from_this();
    m_socket->setReadBufferSize(kSocketReadBufferBytes);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const auto onActivity = [this] { wake(); };
    QObject::connect(m_socket, &QIODevice::readyRead, &m_timer, [this] { wakeForInput(); });
    QObject::connect(m_socket, &QIODevice::bytesWritten, &m_timer, onActivity);
    QObject::connect(m_socket, &QSslSocket::encryptedBytesWritten, &m_timer, onActivity);
    QObject::connect(m_socket, &QAbstractSocket::disconnected, &m_timer, [this] {
        noticeClosed();
        wake();
    });
    QObject::connect(m_socket, &QAbstractSocket::errorOccurred, &m_timer, [this] {
        if (!isOpen() || peerClosedTls()) {
            noticeClosed();
        }
        wake();
    });
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        m_timedOut = true;
        wake();
    });
    run(); // runs on by itself; it releases m_self when it ends
}

void HttpConnection::abort()
{
    if (m_aborted) {
        return;
    }
    m_aborted = true;
    if (m_socket) {
        m_socket->abort();
    }
    noticeClosed();
    // Resumed from the event loop, not from inside the caller (a server closing all).
    QTimer::singleShot(0, &m_timer, [this] { wake(); });
}

void HttpConnection::abortAndEnd()
{
    abort();
    wake();
    if (m_ended) {
        // The queued release in run() would need the event loop; the caller holds a
        // reference of its own, so this one is not the last.
        std::shared_ptr<HttpConnection> own = std::move(m_self);
    }
}

bool HttpConnection::isOpen() const
{
    return m_socket && !m_aborted && m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpConnection::wake()
{
    if (std::coroutine_handle<> waiter = std::exchange(m_waiter, {})) {
        waiter.resume();
    }
}

void HttpConnection::wakeForInput()
{
    if (!m_bodyReadWaiting) {
        wake();
        return;
    }
    // The TLS socket signals every few KiB it decrypts, while it goes on decrypting what
    // came in: resumed at once, a body read would hand out a chunk of that size each time
    // (and the upload would write each on its own). From the event loop it takes all that
    // came in that turn.
    if (m_inputWakePending) {
        return;
    }
    m_inputWakePending = true;
    QMetaObject::invokeMethod(
        &m_timer,
        [this] {
            m_inputWakePending = false;
            wake();
        },
        Qt::QueuedConnection);
}

void HttpConnection::noticeClosed()
{
    if (m_requestClosed) {
        // Its listeners may end a handler's wait at once; this connection stays usable.
        m_requestClosed->cancel(QStringLiteral("The connection closed"));
    }
}

bool HttpConnection::peerClosedTls() const
{
    // The peer's close_notify: it sends nothing more, though the TCP connection may stay.
    return m_socket && m_socket->error() == QAbstractSocket::RemoteHostClosedError
        && m_socket->bytesAvailable() == 0;
}

QCoro::Task<HttpConnection::WaitResult> HttpConnection::waitForPeer(std::chrono::milliseconds timeout)
{
    if (!isOpen() || peerClosedTls()) {
        co_return WaitResult::Closed;
    }
    if (m_waiter) {
        throw std::logic_error("HttpConnection: two waits at once (a request body read concurrently?)");
    }
    m_timedOut = false;
    m_timer.start(std::max(timeout, std::chrono::milliseconds(1)));
    co_await Wake(*this);
    m_timer.stop();
    if (m_timedOut) {
        co_return WaitResult::TimedOut;
    }
    co_return isOpen() && !peerClosedTls() ? WaitResult::Activity : WaitResult::Closed;
}

qint64 HttpConnection::pendingOutput() const
{
    return m_socket ? m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() : 0;
}

QByteArrayView HttpConnection::input() const
{
    return QByteArrayView(m_input).sliced(m_inputStart);
}

void HttpConnection::pullInput()
{
    if (!m_socket) {
        return;
    }
    if (m_inputStart > 0) {
        m_input.remove(0, m_inputStart);
        m_inputStart = 0;
    }
    const qint64 room = kSocketReadBufferBytes - m_input.size();
    const qint64 available = m_socket->bytesAvailable();
    if (room > 0 && available > 0) {
        // Straight into the input, without a buffer of its own to copy from.
        const qsizetype start = m_input.size();
        m_input.resize(start + qsizetype(std::min(room, available)));
        const qint64 got = m_socket->read(m_input.data() + start, m_input.size() - start);
        m_input.truncate(start + qsizetype(std::max<qint64>(got, 0)));
    }
}

void HttpConnection::dropInput(qsizetype count)
{
    m_inputStart += count;
    if (m_inputStart >= m_input.size()) {
        m_input.clear();
        m_inputStart = 0;
    }
}

void HttpConnection::finishSocket()
{
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->disconnectFromHost();
    }
}

QCoro::Task<> HttpConnection::run()
{
    try {
        bool more = true;
        while (more) {
            more = co_await serveOne();
            if (more && !input().isEmpty()) {
                // Requests sent one after another without waiting for their answers: the
                // other connections get a turn between two of them, so that a peer pipelining
                // costly requests cannot hold the event loop for all it has sent.
                // Not a wait on the peer: the socket's signals would resume that at once.
                auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
                co_await turn;
                more = isOpen();
            }
        }
    } catch (const std::exception& error) {
        serverLogger().warning(QStringLiteral("Connection failed"), QString::fromUtf8(error.what()));
        abort();
    }
    finishSocket();
    m_ended = true;
    if (std::function<void()> onEnded = std::exchange(m_onEnded, {})) {
        onEnded();
    }
    // The last reference may be this one; let it go from the event loop, not from inside a
    // signal of the socket that resumed this coroutine. The queued call must not hold the
    // reference itself: the application's teardown destroys queued calls it never ran under
    // its event lock, and the connection's timer takes that lock again as it goes.
    QTimer::singleShot(0, &m_timer, [this] { std::shared_ptr<HttpConnection> last = std::move(m_self); });
}

QCoro::Task<bool> HttpConnection::readHead()
{
    bool started = !input().isEmpty();
    QDeadlineTimer headDeadline(m_limits.headerTimeout);
    m_awaitingRequest = !started;
    m_awaitingSince = std::chrono::steady_clock::now();
    const auto underWay = qScopeGuard([this] { m_awaitingRequest = false; });
    // A peer that opened a connection and never uses it holds a place for less long.
    const std::chrono::milliseconds waitForRequest = m_answered == 0
        ? std::min(m_limits.firstRequestTimeout, m_limits.idleTimeout)
        : m_limits.idleTimeout;
    for (;;) {
        pullInput();
        if (!input().isEmpty()) {
            if (!started) {
                started = true;
                m_awaitingRequest = false;
                headDeadline = QDeadlineTimer(m_limits.headerTimeout);
            }
            const RequestParser::Step step = m_parser->parseHead(input());
            dropInput(step.consumed);
            switch (step.status) {
            case RequestParser::Status::HeadComplete:
            case RequestParser::Status::Done:
            case RequestParser::Status::Body:
                m_head = std::make_unique<RequestHead>(m_parser->head());
                co_return true;
            case RequestParser::Status::HeadTooLarge:
                co_await answerAndClose(431, QStringLiteral("Request Header Fields Too Large"));
                co_return false;
            case RequestParser::Status::Malformed:
                co_await answerAndClose(400, QStringLiteral("Bad Request"));
                co_return false;
            case RequestParser::Status::NeedMore:
                break;
            }
        }
        if (!started) {
            releaseIdleBuffersSoon();
        }
        const std::chrono::milliseconds timeout
            = started ? std::chrono::milliseconds(headDeadline.remainingTime()) : waitForRequest;
        WaitResult result = WaitResult::TimedOut;
        if (timeout.count() > 0) {
            result = co_await waitForPeer(timeout);
        }
        if (result != WaitResult::Activity) {
            // A peer that sent nothing, or not a whole head in time, gets no answer.
            if (m_socket && m_socket->bytesAvailable() > 0 && isOpen()) {
                continue;
            }
            co_return false;
        }
    }
}

void HttpConnection::releaseIdleBuffersSoon()
{
    if (m_idleReleasePending) {
        return;
    }
    m_idleReleasePending = true;
    // From the event loop: the wait may have been resumed by a signal from inside the socket's
    // own handling of its buffers.
    QMetaObject::invokeMethod(
        &m_timer,
        [this] {
            m_idleReleasePending = false;
            if (m_awaitingRequest && input().isEmpty() && m_socket && isOpen()) {
                m_input = QByteArray();
                m_inputStart = 0;
                // A last flight of the handshake or of the previous answer still going out
                // fails it; its bytesWritten wakes the wait, which asks again.
                // Reported once, after the handshake: a burst of new connections is what
                // leaves freed memory behind, and a trim per request would cost more.
                if (dropIdleSocketBuffers(*m_socket) && m_onBuffersFreed) {
                    std::exchange(m_onBuffersFreed, {})();
                }
            }
        },
        Qt::QueuedConnection);
}

void HttpConnection::discardBodyAtHand()
{
    while (!m_bodyMalformed && !m_parser->isDone() && !input().isEmpty()) {
        char scratch[4096];
        const RequestParser::Step step = m_parser->parseBody(input(), scratch, sizeof scratch);
        dropInput(step.consumed);
        if (step.status == RequestParser::Status::Malformed || (step.consumed == 0 && step.bodyBytes == 0)) {
            break;
        }
    }
}

QCoro::Task<bool> HttpConnection::serveOne()
{
    ++m_request;
    m_parser = std::make_unique<RequestParser>(m_limits.maxHeaderBytes);
    m_head.reset();
    m_bodyClosed = false;
    m_bodyMalformed = false;
    m_continueSent = false;
    m_bodyDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    const bool headRead = co_await readHead();
    if (!headRead) {
        co_return false;
    }
    std::optional<HttpRequest> request;
    try {
        request.emplace(m_head->method, m_head->target, m_head->headers,
            std::make_shared<ConnectionRequestBody>(shared_from_this(), m_request));
    } catch (const BadRequestTarget&) {
    }
    if (!request) {
        co_await answerAndClose(400, QStringLiteral("Bad Request"));
        co_return false;
    }
    request->setConnectionInfo(m_remoteAddress, m_peerFingerprint, m_serverAuthority);
    m_requestClosed = std::make_shared<CancelToken>();
    if (!isOpen()) {
        m_requestClosed->cancel(QStringLiteral("The connection closed"));
    }
    request->setConnectionClosed(m_requestClosed);
    const bool headRequest = request->method().compare(QLatin1String("HEAD"), Qt::CaseInsensitive) == 0;

    HttpResponse response = co_await dispatch(*request);
    if (m_bodyMalformed && response.status() >= 500) {
        // Broken chunk framing is the client's fault, whatever the handler made of it.
        response = HttpResponse::plainText(400, QStringLiteral("Bad Request"));
    }
    const quint64 answered = m_request;
    if (!isOpen()) {
        if (response.bodySource()) {
            response.bodySource()->finish(false);
        }
        co_return false;
    }
    discardBodyAtHand();
    const bool bodyComplete = isBodyComplete(answered);
    bool keepAlive = bodyComplete && m_parser->keepAlive() && !response.closesConnection();
    ++m_answered;
    m_request = answered + 1; // the old request's body reader reads nothing from now on
    const bool written = co_await writeResponse(response, headRequest, keepAlive);
    if (!written) {
        co_return false;
    }
    keepAlive = keepAlive && !m_closeAfterResponse;
    if (!keepAlive) {
        co_await lingerAndClose();
        co_return false;
    }
    co_return true;
}

QCoro::Task<HttpResponse> HttpConnection::dispatch(HttpRequest& request)
{
    QString failure;
    bool shortage = false;
    try {
        co_return co_await m_handler(request);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        shortage = isDescriptorShortage(error);
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    serverLogger().warning(
        QStringLiteral("Error thrown by handler of ") + request.method() + QLatin1Char(' ') + request.path(),
        failure);
    if (shortage) {
        // Peers hold the descriptors for now; the same request succeeds once they let go.
        co_return HttpResponse::plainText(503, QStringLiteral("Service Unavailable"))
            .withHeader("retry-after", QByteArray::number(kRetryAfterShortageSeconds));
    }
    co_return HttpResponse::plainText(500, QStringLiteral("Internal Server Error"));
}

QCoro::Task<bool> HttpConnection::writeResponse(HttpResponse response, bool headRequest, bool keepAlive)
{
    const int status = response.status();
    const int version = m_head ? m_head->version : 11;
    const bool bodyAllowed = statusHasBody(status);
    const bool sendsBody = bodyAllowed && !headRequest;
    const std::shared_ptr<ResponseBodySource>& source = response.bodySource();
    const std::optional<qint64> length = response.bodyLength();
    bool chunked = false;
    m_closeAfterResponse = !keepAlive;
    if (sendsBody && source && !length) {
        if (version >= 11) {
            chunked = true;
        } else {
            m_closeAfterResponse = true; // the end of the body is the end of the connection
        }
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReasonPhrase(status) + "\r\n";
    for (const HttpHeaders::Field& field : response.headers().fields()) {
        if (isFramingField(field.first) || !isFieldName(field.first)) {
            continue;
        }
        head += field.first + ": " + safeFieldValue(field.second) + "\r\n";
    }
    if (bodyAllowed && length) {
        head += "content-length: " + QByteArray::number(*length) + "\r\n";
    }
    if (chunked) {
        head += "transfer-encoding: chunked\r\n";
    }
    if (m_closeAfterResponse) {
        head += "connection: close\r\n";
    } else if (version < 11) {
        head += "connection: keep-alive\r\n";
    }
    head += "\r\n";

    if (!sendsBody || !source) {
        if (source) {
            source->finish(false);
        }
        // A large body is not copied behind its head.
        QCoro::Task<bool> writing = writeAndDrain(head, sendsBody ? response.body() : QByteArray());
        co_return co_await writing;
    }
    const bool headWritten = co_await writeAndDrain(head);
    if (!headWritten) {
        source->finish(false);
        co_return false;
    }
    co_return co_await writeStream(response, length, chunked);
}

QCoro::Task<bool> HttpConnection::writeStream(
    HttpResponse response, std::optional<qint64> length, bool chunked)
{
    const std::shared_ptr<ResponseBodySource> source = response.bodySource();
    qint64 sent = 0;
    bool ok = true;
    int chunksThisTurn = 0;
    try {
        for (;;) {
            if (++chunksThisTurn > kResponseChunksPerLoopTurn) {
                // Chunks that are ready at once (a file in the page cache) going to a peer
                // that reads as fast would be written without the event loop ever getting a
                // turn, and the window shares it: let it run between them.
                chunksThisTurn = 1;
                auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
                co_await turn;
                if (!isOpen()) {
                    ok = false;
                    break;
                }
            }
            std::optional<QByteArray> chunk = co_await source->next();
            if (!isOpen()) {
                ok = false;
                break;
            }
            if (!chunk) {
                break;
            }
            if (chunk->isEmpty()) {
                continue;
            }
            if (length && sent + chunk->size() > *length) {
                serverLogger().warning(
                    QStringLiteral("Response body longer than its announced length; connection cut"));
                ok = false;
                break;
            }
            sent += chunk->size();
            const QByteArray out
                = chunked ? QByteArray::number(chunk->size(), 16) + "\r\n" + *chunk + "\r\n" : *chunk;
            const bool written = co_await writeAndDrain(out);
            if (!written) {
                ok = false;
                break;
            }
            if (length && sent == *length) {
                // Every announced byte is out: a peer that has read them may close at once,
                // and waiting for the source to say it ended would then count as a cut.
                break;
            }
        }
    } catch (const std::exception& error) {
        serverLogger().warning(
            QStringLiteral("Response body failed; connection cut"), QString::fromUtf8(error.what()));
        ok = false;
    }
    if (ok && length && sent != *length) {
        serverLogger().warning(
            QStringLiteral("Response body shorter than its announced length; connection cut"));
        ok = false;
    }
    if (ok && chunked) {
        QByteArray lastChunk = QByteArrayLiteral("0\r\n\r\n");
        ok = co_await writeAndDrain(std::move(lastChunk));
    }
    if (ok) {
        ok = co_await waitUntilFlushed();
    }
    source->finish(ok);
    if (!ok && isOpen()) {
        // The peer gets the bytes sent so far and then the end of the connection: a body
        // that is short of its announced length, never one padded or run past it.
        co_await waitUntilFlushed();
        finishSocket();
    }
    co_return ok;
}

QCoro::Task<bool> HttpConnection::writeAndDrain(QByteArray bytes, QByteArray following)
{
    if (!isOpen()) {
        co_return false;
    }
    const qsizetype total = bytes.size() + following.size();
    qsizetype at = 0;
    do {
        if (at > 0 && !isOpen()) {
            co_return false;
        }
        const qsizetype count = std::min(kResponseWriteSliceBytes, total - at);
        if (count > 0 && count == total && following.isEmpty()) {
            // One slice on its own: the socket shares the array instead of copying it, and its
            // TLS layer encrypts straight from it.
            m_socket->write(bytes);
            m_socket->flush();
            at = total;
        } else if (count > 0) {
            const qsizetype fromBytes = std::clamp<qsizetype>(bytes.size() - at, 0, count);
            if (fromBytes > 0) {
                m_socket->write(bytes.constData() + at, fromBytes);
            }
            if (count > fromBytes) {
                m_socket->write(following.constData() + (at + fromBytes - bytes.size()), count - fromBytes);
            }
            m_socket->flush();
            at += count;
        }
        while (pendingOutput() > kResponseWriteHighWaterBytes) {
            const WaitResult result = co_await waitForPeer(m_limits.idleTimeout);
            if (result != WaitResult::Activity) {
                abort();
                co_return false;
            }
        }
    } while (at < total);
    co_return true;
}

QCoro::Task<bool> HttpConnection::waitUntilFlushed()
{
    while (pendingOutput() > 0) {
        const WaitResult result = co_await waitForPeer(m_limits.idleTimeout);
        if (result != WaitResult::Activity) {
            if (result == WaitResult::TimedOut) {
                abort();
            }
            co_return false;
        }
    }
    co_return isOpen();
}

QCoro::Task<> HttpConnection::answerAndClose(int status, QString text)
{
    const HttpResponse response = HttpResponse::plainText(status, text);
    const bool written = co_await writeResponse(response, false, false);
    if (written) {
        co_await lingerAndClose();
    }
}

QCoro::Task<> HttpConnection::lingerAndClose()
{
    const bool flushed = co_await waitUntilFlushed();
    if (!flushed) {
        co_return;
    }
    const bool unreadInput = !input().isEmpty()
        || (m_parser && m_parser->isHeadComplete() && !m_parser->isDone())
        || (m_socket && m_socket->bytesAvailable() > 0);
    if (unreadInput) {
        // Closing with unread input makes the peer's system answer with a reset, which can
        // destroy our answer before the peer has read it.
        const QDeadlineTimer deadline(m_limits.lingerTimeout);
        while (isOpen() && !deadline.hasExpired()) {
            m_socket->readAll();
            dropInput(input().size());
            const std::chrono::milliseconds remaining(deadline.remainingTime());
            const WaitResult result = co_await waitForPeer(remaining);
            if (result != WaitResult::Activity) {
                break;
            }
        }
    }
    finishSocket();
}

QCoro::Task<std::optional<QByteArray>> HttpConnection::readBodyChunk(quint64 request)
{
    if (request != m_request || m_bodyClosed || !m_parser) {
        co_return std::nullopt;
    }
    if (m_head->lengthFault == RequestHead::LengthFault::notANumber) {
        throw RequestBodyError("The request's Content-Length is not a number");
    }
    if (m_head->lengthFault == RequestHead::LengthFault::beyondRange) {
        throw RequestBodyError("The request's Content-Length is beyond any length that can be read");
    }
    if (m_parser->isDone()) {
        co_return std::nullopt;
    }
    if (m_bodyMalformed) {
        throw RequestBodyError("Malformed request body");
    }
    if (m_head->expectsContinue && !m_continueSent && m_head->version >= 11 && isOpen()) {
        m_continueSent = true;
        m_socket->write(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
    }
    for (;;) {
        if (m_bodyDeadline.hasExpired()) {
            // Its bytes come, but too slowly for a body of its size.
            abort();
            throw RequestBodyError("The request body did not arrive in time");
        }
        if (input().size() < kRequestBodyChunkBytes) {
            pullInput();
        }
        if (!input().isEmpty()) {
            // A body never holds more bytes than its encoding on the wire, so the chunk is no
            // larger than the input: a short read leaves no large, mostly empty buffer behind.
            QByteArray chunk(std::min(kRequestBodyChunkBytes, input().size()), Qt::Uninitialized);
            const RequestParser::Step step = m_parser->parseBody(input(), chunk.data(), chunk.size());
            dropInput(step.consumed);
            if (step.status == RequestParser::Status::Malformed) {
                // The handler answers (or fails with 500); the connection closes after that.
                m_bodyMalformed = true;
                throw RequestBodyError(("Malformed request body: " + m_parser->errorText()).toStdString());
            }
            if (step.bodyBytes > 0) {
                chunk.truncate(step.bodyBytes);
                co_return chunk;
            }
            if (m_parser->isDone()) {
                co_return std::nullopt;
            }
            if (step.consumed > 0) {
                continue;
            }
        }
        if (!isOpen()) {
            throw RequestBodyError("The connection closed before the request body ended");
        }
        m_bodyReadWaiting = true;
        const auto waited = qScopeGuard([this] { m_bodyReadWaiting = false; });
        const WaitResult result = co_await waitForPeer(bodyWait());
        if (request != m_request || m_bodyClosed) {
            co_return std::nullopt;
        }
        if (result == WaitResult::TimedOut) {
            abort();
            throw RequestBodyError("Timed out waiting for the request body");
        }
        if (result == WaitResult::Closed && (!m_socket || m_socket->bytesAvailable() == 0)) {
            throw RequestBodyError("The connection closed before the request body ended");
        }
    }
}

void HttpConnection::limitBodyTime(quint64 request)
{
    if (request == m_request && m_bodyDeadline.isForever()) {
        m_bodyDeadline = QDeadlineTimer(m_limits.limitedBodyTimeout);
    }
}

std::chrono::milliseconds HttpConnection::bodyWait() const
{
    if (m_bodyDeadline.isForever()) {
        return m_limits.idleTimeout;
    }
    return std::min(m_limits.idleTimeout, std::chrono::milliseconds(m_bodyDeadline.remainingTime()));
}

void HttpConnection::closeBody(quint64 request)
{
    if (request != m_request || m_bodyClosed) {
        return;
    }
    m_bodyClosed = true;
    // A pending read ends as the end of the body, resumed from the event loop.
    QTimer::singleShot(0, &m_timer, [this] { wake(); });
}

bool HttpConnection::isBodyComplete(quint64 request) const
{
    if (request != m_request || !m_parser) {
        return true;
    }
    // A body of no known length is never read, whatever the parser made of the head.
    return m_parser->isDone() && (!m_head || m_head->lengthFault == RequestHead::LengthFault::none);
}

} // namespace wendaro
