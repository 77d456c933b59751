#pragma once

#include "core/files/pull_stream.h"
#include "transfers/clients/content_answer_parser.h"
#include "transfers/clients/peer_call.h"
#include "transfers/clients/peer_request.h"

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <QDeadlineTimer>
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QTimer>

namespace wendaro {

class CertificatePinStore;
class ContentConnectionPool;

// One content request (a file's body going out or coming in) as a plain HTTP/1.1 exchange on
// a pinned TLS connection of our own, on the event loop's thread: the body is written from
// and read into our buffers without a network thread in between. The connection's
// certificate is checked against the request's expectation before anything is written, on
// a new connection and on a kept one alike. The connect time-out bounds the connection's
// set-up, the send time-out the body going out, and the receive time-out each wait for the
// peer once the request is out, only while we hold none of its bytes unread. When the peer
// already has all the connections the pool allows, the exchange waits for one of them.
class ContentExchange : public QObject {
    Q_OBJECT
public:
    // What a reader of the body is handed at least, unless the answer ended: a large body
    // passed on in small pieces costs more in the steps after this than in the network.
    static constexpr qint64 kGatherBytes = 256 * 1024;
    // Unread body bytes held before the connection is read no further.
    static constexpr qint64 kBodyBufferBytes = 1 << 20;
    // Request body bytes read ahead of the connection.
    static constexpr qint64 kSendBufferBytes = 1 << 20;
    // What the connection is handed at most before it has encrypted and passed on what it
    // holds: small enough that its buffers stay in the processor's cache and are reused.
    static constexpr qint64 kSocketSendBytes = 128 * 1024;
    static constexpr qint64 kSocketSliceBytes = 64 * 1024;
    // What is kept of an error answer's body.
    static constexpr qint64 kErrorBodyBytes = 1 << 20;

    struct Setup {
        PeerRequest request;
        QList<Fingerprint> expected; // empty accepts any certificate
        PeerTimeouts timeouts;
        QSslConfiguration ssl;
        std::unique_ptr<ByteStream> body; // sent as exactly bodySize bytes when set
        qint64 bodySize = 0;
    };

    ContentExchange(Setup setup, ContentConnectionPool& pool, CertificatePinStore& pins);
    ~ContentExchange() override;

    bool hasAnswerHead() const { return m_parser.isHeadDone(); }
    int statusCode() const { return m_parser.isHeadDone() ? m_parser.status() : -1; }
    std::optional<QByteArray> header(QByteArrayView name) const { return m_parser.header(name); }
    // Ended: the answer is in whole, or the exchange failed.
    bool isFinished() const { return m_finished; }
    PeerFailure failure() const { return m_failure; }
    PeerHttpError error() const;
    // Set when the request body's stream failed; the exchange then failed as canceled.
    std::exception_ptr bodyFailure() const;
    bool usedKeptConnection() const { return m_reused; }

    // Body bytes of a 2xx answer that came in and were not taken yet.
    qint64 bodyAvailable() const { return m_body.size(); }
    QByteArray takeBody();

    void cancel();
    // Called with the request body bytes that went out so far, as they go.
    void setSendProgress(std::function<void(qint64)> onProgress) { m_onProgress = std::move(onProgress); }

Q_SIGNALS:
    // The answer's head came, enough body bytes came, or the exchange ended. Emitted from
    // the event loop, never from inside the connection's own handlers.
    void progressed();

private:
    struct BodyPump;

    void onSlotGranted(QSslSocket* kept);
    void connectFresh();
    void attach();
    void onEncrypted();
    bool acceptCarrier();
    void sendHead();
    static QCoro::Task<void> pumpBody(std::shared_ptr<BodyPump> pump);
    bool sendBufferIsFull() const;
    void wakePump();
    static QCoro::Task<void> closeBody(std::shared_ptr<BodyPump> pump);
    void onBodyChunk(QByteArray chunk);
    void feedSocket();
    void onBodyEnded();
    void onBodyFailed();
    void onBytesWritten(qint64 plainBytes);
    void checkRequestOut();
    void readAnswer();
    void takeBodyBytes(qint64 room);
    void onPeerClosed();
    void onSocketError(QAbstractSocket::SocketError error);
    bool mayRetryOnFreshConnection() const;
    void complete();
    void fail(PeerFailure failure, const QString& message);
    void stopBody();
    // Closes the connection; the slot stays held.
    void closeSocket();
    // Gives the connection and its slot back to the pool (kept when `keep`), or stops waiting.
    void releaseSocket(bool keep);
    void restartReceiveTimer();
    void startSendTimer();
    bool readerIsBehind() const;
    bool isSuccess() const;
    void notify();

    Setup m_setup;
    ContentConnectionPool& m_pool;
    CertificatePinStore& m_pins;
    QString m_host;
    int m_port = 0;
    QString m_poolKey;
    QSslSocket* m_socket = nullptr;
    bool m_waitingForSlot = false; // for one of the peer's connections
    bool m_holdsSlot = false;
    bool m_reused = false;
    bool m_retried = false;

    std::shared_ptr<BodyPump> m_pump;
    std::function<void(qint64)> m_onProgress;
    qint64 m_headBytes = 0;
    qint64 m_plainWritten = 0;
    qint64 m_bodyHanded = 0;
    std::deque<QByteArray> m_pending; // body read ahead, the first one sent from m_pendingOffset
    qsizetype m_pendingOffset = 0;
    qint64 m_pendingBytes = 0;
    qint64 m_reportedSent = 0;
    bool m_bodyEnded = false;
    bool m_requestOut = false;

    ContentAnswerParser m_parser;
    QByteArray m_in; // answer bytes the parser has not taken yet
    QByteArray m_body;
    qint64 m_bodyRemaining = 0;
    bool m_reading = false;

    PeerTimeoutTimers m_timers;
    bool m_finished = false;
    bool m_notifyPending = false;
    PeerFailure m_failure = PeerFailure::none;
    QString m_message;
    QByteArray m_errorBody;
};

} // namespace wendaro
