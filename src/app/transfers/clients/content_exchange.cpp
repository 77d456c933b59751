#include "transfers/clients/content_exchange.h"

#include "core/async/completion_signal.h"
#include "transfers/clients/certificate_pin_store.h"
#include "transfers/clients/certificate_pinning.h"
#include "transfers/clients/content_connection_pool.h"

#include <limits>
#include <QNetworkProxy>
#include <stdexcept>

namespace wendaro {

namespace {

const QString kPinRejected = QStringLiteral("Certificate of the peer does not match the paired one");

// Qt's own socket buffer in front of ours: what the connection takes from the system before
// we read it. Kept below our body buffer, so that each wake-up hands on a piece that fits in
// the processor's cache instead of a whole megabyte allocated and touched anew.
constexpr qint64 kSocketReadBufferBytes = 256 * 1024;

QByteArray requestHead(const PeerRequest& request, bool hasBody, qint64 bodySize)
{
    const QUrl& url = request.url;
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + url.host().toUtf8() + ':'
        + QByteArray::number(url.port(443)) + "\r\n";
    if (hasBody) {
        if (!request.contentType.isEmpty())
            head += "Content-Type: " + request.contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    }
    bool acceptEncoding = false;
    for (const auto& [name, value] : request.rawHeaders) {
        acceptEncoding = acceptEncoding || name.compare("accept-encoding", Qt::CaseInsensitive) == 0;
        head += name + ": " + value + "\r\n";
    }
    // Nothing here decodes a compressed answer, and the length checks count the bytes on the wire.
    if (!acceptEncoding)
        head += "Accept-Encoding: identity\r\n";
    head += "Accept-Language: en-US,*\r\nUser-Agent: Mozilla/5.0\r\nConnection: Keep-Alive\r\n\r\n";
    return head;
}

} // namespace

// Shared with a pull in flight, so that an exchange that goes meanwhile leaves the stream
// alive until the pull has returned, and closes it then.
struct ContentExchange::BodyPump {
    std::unique_ptr<ByteStream> stream;
    ContentExchange* exchange = nullptr;
    qint64 size = 0;
    qint64 pulled = 0;
    bool pulling = false;
    bool ended = false;
    bool closed = false;
    std::exception_ptr failure;
    // Set while the loop waits for the connection to take more.
    std::optional<CompletionSignal> room;
};

ContentExchange::ContentExchange(Setup setup, ContentConnectionPool& pool, CertificatePinStore& pins)
    : m_setup(std::move(setup))
    , m_pool(pool)
    , m_pins(pins)
    , m_host(m_setup.request.url.host())
    , m_port(m_setup.request.url.port(443))
{
    m_poolKey = m_host.toLower() + QLatin1Char(':') + QString::number(m_port) + QLatin1Char('|')
        + joinedFingerprints(m_setup.expected, QLatin1Char(','));
    m_timers.wire(
        this, [this](PeerFailure failure, const QString& message) { fail(failure, message); },
        [this] { return readerIsBehind(); }, [this] { restartReceiveTimer(); });
    if (m_setup.body) {
        m_pump = std::make_shared<BodyPump>();
        m_pump->stream = std::move(m_setup.body);
        m_pump->exchange = this;
        m_pump->size = m_setup.bodySize;
    }

    // Granted at once unless the peer already has all the connections it may have; the
    // connect time-out starts only once this one may connect.
    m_waitingForSlot = !m_pool.acquire(m_poolKey, this, [this](QSslSocket* kept) { onSlotGranted(kept); });
}

void ContentExchange::onSlotGranted(QSslSocket* kept)
{
    m_waitingForSlot = false;
    m_holdsSlot = true;
    if (!kept) {
        connectFresh();
        return;
    }
    m_socket = kept;
    m_reused = true;
    attach();
    // The connection was accepted for the same expectation; this look guards the answer
    // that comes on it all the same.
    if (acceptCarrier())
        sendHead();
}

ContentExchange::~ContentExchange()
{
    stopBody();
    releaseSocket(false);
}

void ContentExchange::connectFresh()
{
    m_socket = new QSslSocket;
    // Directly, never through a proxy the desktop names: peers are on the local network.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_socket->setSslConfiguration(m_setup.ssl);
    m_socket->setReadBufferSize(kSocketReadBufferBytes);
    attach();
    connect(m_socket, &QSslSocket::encrypted, this, &ContentExchange::onEncrypted);
    if (m_setup.timeouts.connectMs > 0)
        m_timers.connect.start(m_setup.timeouts.connectMs);
    m_socket->connectToHostEncrypted(m_host, quint16(m_port));
}

void ContentExchange::attach()
{
    connect(m_socket, &QIODevice::readyRead, this, &ContentExchange::readAnswer);
    connect(m_socket, &QIODevice::bytesWritten, this, &ContentExchange::onBytesWritten);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, [this](qint64) {
        feedSocket();
        checkRequestOut();
    });
    connect(m_socket, &QAbstractSocket::disconnected, this, &ContentExchange::onPeerClosed);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &ContentExchange::onSocketError);
}

void ContentExchange::onEncrypted()
{
    m_timers.connect.stop();
    if (acceptCarrier())
        sendHead();
}

bool ContentExchange::acceptCarrier()
{
    if (verifyPeerCertificate(m_pins, m_socket->peerCertificate(), m_host, m_port, m_setup.expected))
        return true;
    fail(PeerFailure::pinRejected, kPinRejected);
    return false;
}

void ContentExchange::sendHead()
{
    const QByteArray head = requestHead(m_setup.request, bool(m_pump), m_setup.bodySize);
    m_headBytes = head.size();
    m_plainWritten = 0;
    m_socket->write(head);
    if (m_pump) {
        if (m_setup.timeouts.sendMs > 0)
            startSendTimer();
        pumpBody(m_pump);
    } else {
        m_requestOut = true;
        restartReceiveTimer();
    }
}

bool ContentExchange::sendBufferIsFull() const
{
    return m_pendingBytes >= kSendBufferBytes;
}

void ContentExchange::wakePump()
{
    if (m_pump && m_pump->room && !sendBufferIsFull())
        std::exchange(m_pump->room, std::nullopt)->complete();
}

// One loop for the whole body, so that a stream that answers at once never nests calls;
// it reads the next chunk while the last one goes out, and waits while the connection
// holds kSendBufferBytes.
QCoro::Task<void> ContentExchange::pumpBody(std::shared_ptr<BodyPump> pump)
{
    while (pump->exchange && !pump->ended) {
        if (pump->exchange->sendBufferIsFull()) {
            const CompletionSignal room = pump->room.emplace();
            co_await room;
            continue;
        }
        std::optional<QByteArray> chunk;
        pump->pulling = true;
        try {
            auto next = pump->stream->next();
            chunk = co_await next;
            pump->pulled += chunk ? chunk->size() : 0;
            // The peer would otherwise wait for bytes that never come, or store a body that
            // is not the file.
            if (pump->pulled > pump->size || (!chunk && pump->pulled != pump->size))
                throw std::runtime_error(QStringLiteral("The content does not have the announced %1 bytes")
                                             .arg(pump->size)
                                             .toStdString());
        } catch (...) {
            pump->failure = std::current_exception();
        }
        pump->pulling = false;
        ContentExchange* exchange = pump->exchange;
        if (!exchange)
            break;
        if (pump->failure) {
            pump->ended = true;
            exchange->onBodyFailed();
        } else if (!chunk) {
            pump->ended = true;
            exchange->onBodyEnded();
        } else {
            exchange->onBodyChunk(std::move(*chunk));
        }
    }
    co_await closeBody(pump);
}

QCoro::Task<void> ContentExchange::closeBody(std::shared_ptr<BodyPump> pump)
{
    if (pump->closed)
        co_return;
    pump->closed = true;
    pump->ended = true;
    try {
        auto close = pump->stream->close();
        co_await close;
    } catch (...) {
        // the request is over either way
    }
}

void ContentExchange::onBodyChunk(QByteArray chunk)
{
    if (m_finished || !m_socket)
        return;
    m_bodyHanded += chunk.size();
    m_pendingBytes += chunk.size();
    m_pending.push_back(std::move(chunk));
    feedSocket();
}

// Hands the connection the next slices while it holds less than kSocketSendBytes: given a
// megabyte at once, it would encrypt and copy it through buffers that large, each time anew.
void ContentExchange::feedSocket()
{
    while (m_socket && !m_pending.empty()
        && m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() < kSocketSendBytes) {
        const QByteArray& front = m_pending.front();
        const qint64 count = std::min<qint64>(kSocketSliceBytes, front.size() - m_pendingOffset);
        m_socket->write(front.constData() + m_pendingOffset, count);
        m_pendingOffset += count;
        m_pendingBytes -= count;
        if (m_pendingOffset == front.size()) {
            m_pending.pop_front();
            m_pendingOffset = 0;
        }
    }
    wakePump();
}

void ContentExchange::onBodyEnded()
{
    m_bodyEnded = true;
    checkRequestOut();
}

void ContentExchange::onBodyFailed()
{
    // Reported by the caller from bodyFailure(); the cut request itself is no failure of the peer.
    fail(PeerFailure::canceled, QStringLiteral("Canceled"));
}

void ContentExchange::onBytesWritten(qint64 plainBytes)
{
    m_plainWritten += plainBytes;
    feedSocket();
    if (m_pump && m_onProgress) {
        const qint64 sent = std::clamp<qint64>(m_plainWritten - m_headBytes, 0, m_setup.bodySize);
        if (sent > m_reportedSent) {
            m_reportedSent = sent;
            m_onProgress(sent);
        }
    }
    wakePump();
    checkRequestOut();
}

void ContentExchange::checkRequestOut()
{
    if (m_requestOut || !m_bodyEnded || !m_pending.empty() || !m_socket || m_finished)
        return;
    if (m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() > 0)
        return;
    m_requestOut = true;
    m_timers.send.stop();
    restartReceiveTimer();
}

void ContentExchange::readAnswer()
{
    if (m_reading || m_finished || !m_socket)
        return;
    m_reading = true;
    const bool hadHead = m_parser.isHeadDone();
    const qint64 bodyBefore = m_body.size();
    while (!m_finished && m_socket && !m_parser.isHeadDone()) {
        const QByteArray data = m_socket->readAll();
        if (data.isEmpty() && m_in.isEmpty())
            break;
        m_in += data;
        const qsizetype taken = m_parser.feedHead(m_in);
        m_in.remove(0, taken);
        if (m_parser.failed()) {
            m_reading = false;
            fail(PeerFailure::connection, QStringLiteral("Malformed answer: ") + m_parser.errorText());
            return;
        }
        if (!m_parser.isHeadDone() && data.isEmpty())
            break;
        if (m_parser.isHeadDone())
            m_bodyRemaining = m_parser.contentLength().value_or(0);
    }
    if (!m_finished && m_parser.isHeadDone()) {
        const qint64 limit = isSuccess() ? kBodyBufferBytes : std::numeric_limits<qint64>::max();
        takeBodyBytes(std::max<qint64>(0, limit - m_body.size()));
    }
    m_reading = false;
    if (m_finished)
        return;
    // Every call follows bytes from the peer.
    restartReceiveTimer();
    if ((!hadHead && m_parser.isHeadDone()) || (m_body.size() >= kGatherBytes && bodyBefore < kGatherBytes))
        notify();
}

// Moves answer body bytes, first those the head left over, then the connection's, into the
// body buffer, at most `room` of them; completes the answer once its body is in.
void ContentExchange::takeBodyBytes(qint64 room)
{
    using Framing = ContentAnswerParser::Framing;
    const Framing framing = m_parser.framing();
    const bool keep = isSuccess();
    const auto keepBytes = [&](QByteArrayView bytes) {
        if (keep)
            m_body.append(bytes);
        else if (m_errorBody.size() < kErrorBodyBytes)
            m_errorBody.append(
                bytes.first(std::min<qsizetype>(bytes.size(), kErrorBodyBytes - m_errorBody.size())));
    };
    if (framing == Framing::none) {
        complete();
        return;
    }
    if (framing == Framing::chunked) {
        while (room > 0 && !m_parser.isBodyDone()) {
            if (m_socket)
                m_in += m_socket->read(
                    std::min<qint64>(room, std::max<qint64>(m_socket->bytesAvailable(), 0)));
            if (m_in.isEmpty())
                break;
            QByteArray decoded;
            const qsizetype taken = m_parser.feedChunked(m_in, decoded);
            m_in.remove(0, taken);
            keepBytes(decoded);
            room -= decoded.size();
            if (m_parser.failed()) {
                fail(PeerFailure::connection, QStringLiteral("Malformed answer: ") + m_parser.errorText());
                return;
            }
            if (taken == 0 && (!m_socket || m_socket->bytesAvailable() == 0))
                break;
        }
        if (m_parser.isBodyDone())
            complete();
        return;
    }
    const bool sized = framing == Framing::sized;
    if (!m_in.isEmpty()) {
        const qint64 count = sized ? std::min<qint64>(m_in.size(), m_bodyRemaining) : m_in.size();
        keepBytes(QByteArrayView(m_in).first(count));
        m_in.remove(0, count);
        room -= count;
        if (sized)
            m_bodyRemaining -= count;
    }
    while (m_socket && room > 0 && (!sized || m_bodyRemaining > 0)) {
        qint64 count = std::min(room, m_socket->bytesAvailable());
        if (sized)
            count = std::min(count, m_bodyRemaining);
        if (count <= 0)
            break;
        if (keep) {
            // Straight from the connection's buffer into ours: one copy of each byte.
            const qsizetype at = m_body.size();
            if (m_body.capacity() < at + count)
                m_body.reserve(std::max<qsizetype>({ at + count, m_body.capacity() * 2, kGatherBytes }));
            m_body.resize(at + count);
            const qint64 read = m_socket->read(m_body.data() + at, count);
            m_body.resize(at + std::max<qint64>(read, 0));
            count = std::max<qint64>(read, 0);
        } else {
            keepBytes(m_socket->read(count));
        }
        if (count == 0)
            break;
        room -= count;
        if (sized)
            m_bodyRemaining -= count;
    }
    if (sized && m_bodyRemaining == 0)
        complete();
}

QByteArray ContentExchange::takeBody()
{
    QByteArray body = std::exchange(m_body, QByteArray());
    // Room was made: read on what the connection holds.
    if (!m_finished && m_socket && m_parser.isHeadDone() && !m_reading) {
        m_reading = true;
        takeBodyBytes(kBodyBufferBytes);
        m_reading = false;
    }
    return body;
}

void ContentExchange::onPeerClosed()
{
    if (m_finished || !m_socket)
        return;
    // What came before the close still counts.
    readAnswer();
    if (m_finished)
        return;
    if (m_parser.isHeadDone() && m_parser.framing() == ContentAnswerParser::Framing::untilClose) {
        m_reading = true;
        takeBodyBytes(std::numeric_limits<qint64>::max());
        m_reading = false;
        complete();
        return;
    }
    if (mayRetryOnFreshConnection()) {
        // A kept connection the peer closed just as it was used: nothing of this request
        // reached it that cannot be sent again.
        m_retried = true;
        // Its slot stays this request's: it would otherwise wait behind others for itself.
        closeSocket();
        m_reused = false;
        m_in.clear();
        m_timers.receive.stop();
        m_requestOut = false;
        connectFresh();
        return;
    }
    fail(PeerFailure::connection, QStringLiteral("Connection closed"));
}

bool ContentExchange::mayRetryOnFreshConnection() const
{
    return m_reused && !m_retried && !m_parser.isHeadDone() && m_in.isEmpty()
        && (!m_pump || (m_pump->pulled == 0 && !m_pump->pulling));
}

void ContentExchange::onSocketError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onPeerClosed();
        return;
    }
    if (m_finished || !m_socket)
        return;
    fail(PeerFailure::connection, m_socket->errorString());
}

bool ContentExchange::isSuccess() const
{
    return m_parser.status() >= 200 && m_parser.status() <= 299;
}

void ContentExchange::complete()
{
    if (m_finished)
        return;
    // The answer may be read before the last body bytes were reported out.
    checkRequestOut();
    m_timers.stopAll();
    const bool bodyOut = !m_pump || m_requestOut;
    stopBody();
    const bool keep = bodyOut && m_parser.keepAlive() && m_in.isEmpty() && m_socket
        && m_socket->bytesAvailable() == 0 && m_socket->state() == QAbstractSocket::ConnectedState;
    releaseSocket(keep);
    if (!isSuccess()) {
        m_failure = PeerFailure::status;
        m_message = QStringLiteral("HTTP status %1").arg(m_parser.status());
    }
    m_finished = true;
    notify();
}

void ContentExchange::fail(PeerFailure failure, const QString& message)
{
    if (m_finished)
        return;
    m_failure = failure;
    m_message = message;
    m_timers.stopAll();
    stopBody();
    releaseSocket(false);
    m_finished = true;
    notify();
}

void ContentExchange::stopBody()
{
    if (!m_pump || !m_pump->exchange)
        return;
    m_pump->exchange = nullptr;
    if (m_pump->room)
        std::exchange(m_pump->room, std::nullopt)->complete();
    else if (!m_pump->pulling && !m_pump->ended)
        closeBody(m_pump);
}

void ContentExchange::closeSocket()
{
    if (!m_socket)
        return;
    QSslSocket* socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    // Not deleted at once: this may run inside one of the socket's own signals.
    socket->deleteLater();
}

void ContentExchange::releaseSocket(bool keep)
{
    if (m_waitingForSlot) {
        m_waitingForSlot = false;
        m_pool.cancelWait(this);
    }
    QSslSocket* kept = nullptr;
    if (keep && m_socket) {
        kept = std::exchange(m_socket, nullptr);
        kept->disconnect(this);
    }
    closeSocket();
    if (m_holdsSlot) {
        m_holdsSlot = false;
        m_pool.release(m_poolKey, kept);
    } else if (kept) {
        kept->abort();
        kept->deleteLater();
    }
}

PeerHttpError ContentExchange::error() const
{
    return PeerHttpError(
        m_failure, m_message, m_failure == PeerFailure::status ? m_parser.status() : -1, m_errorBody);
}

std::exception_ptr ContentExchange::bodyFailure() const
{
    return m_pump ? m_pump->failure : nullptr;
}

void ContentExchange::cancel()
{
    fail(PeerFailure::canceled, QStringLiteral("Canceled"));
}

void ContentExchange::startSendTimer()
{
    m_timers.startSend(m_setup.timeouts.sendMs);
}

void ContentExchange::restartReceiveTimer()
{
    if (!m_finished && m_requestOut && m_setup.timeouts.receiveMs > 0)
        m_timers.receive.start(m_setup.timeouts.receiveMs);
}

bool ContentExchange::readerIsBehind() const
{
    return m_body.size() >= kGatherBytes || (m_socket && m_socket->bytesAvailable() > 0);
}

void ContentExchange::notify()
{
    if (m_notifyPending)
        return;
    m_notifyPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_notifyPending = false;
            Q_EMIT progressed();
        },
        Qt::QueuedConnection);
}

} // namespace wendaro
