#pragma once

#include "core/files/cancel_token.h"
#include "hosting/http/http_server_limits.h"
#include "hosting/http/request_handler.h"

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace wendaro {

class RequestParser;
struct RequestHead;

// One TLS connection: reads requests one after another (HTTP/1.1 keep-alive), hands each to
// the handler and writes its answer. It keeps itself alive while it runs, also after its
// server closed, until a running handler has returned.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    // Takes ownership of the encrypted socket.
    HttpConnection(QSslSocket* socket, RequestHandler handler, HttpServerLimits limits);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Starts serving; onEnded runs once when the connection has closed, onBuffersFreed the
    // first time it gave back its socket's buffers on going idle.
    void start(std::function<void()> onEnded, std::function<void()> onBuffersFreed = {});
    // Drops the connection at once; a running handler finishes, but its answer is not sent.
    void abort();
    // Drops it as abort() does, and ends there and then what waits on the connection (an
    // idle wait, a request head or body being read): its server is going, and the event
    // loop may never run again, as when the program quits.
    void abortAndEnd();

    const QString& remoteAddress() const { return m_remoteAddress; }
    // The SHA-1 of the client's certificate in lower-case hexadecimal; empty without one.
    const QString& peerFingerprint() const { return m_peerFingerprint; }
    bool isOpen() const;
    // Waiting for a request with no byte of it received: nothing is under way that closing
    // the connection would cut. Since when it waits so.
    bool isAwaitingRequest() const { return m_awaitingRequest; }
    std::chrono::steady_clock::time_point awaitingSince() const { return m_awaitingSince; }

    // The body of the current request (used by its HttpRequestBody).
    QCoro::Task<std::optional<QByteArray>> readBodyChunk(quint64 request);
    // The rest of this request's body must arrive within HttpServerLimits::limitedBodyTimeout
    // from now; past it a read closes the connection and throws RequestBodyError.
    void limitBodyTime(quint64 request);
    void closeBody(quint64 request);
    bool isBodyComplete(quint64 request) const;

private:
    class Wake;
    enum class WaitResult { Activity, TimedOut, Closed };

    QCoro::Task<> run();
    QCoro::Task<bool> serveOne();
    QCoro::Task<bool> readHead();
    // Reads out the body bytes that are here already, so that an unread small body does not
    // cost the connection. Not inside a coroutine: its buffer would live in the coroutine's
    // frame, held by every connection as long as it is open.
    void discardBodyAtHand();
    // Frees what the socket holds for bytes to come, once the loop is back at the connection's
    // next event and the connection still waits for a request with nothing received.
    void releaseIdleBuffersSoon();
    QCoro::Task<HttpResponse> dispatch(HttpRequest& request);
    QCoro::Task<bool> writeResponse(HttpResponse response, bool headRequest, bool keepAlive);
    QCoro::Task<bool> writeStream(HttpResponse response, std::optional<qint64> length, bool chunked);
    // Writes the bytes and then `following`, sliced as if they were one text, without copying
    // one onto the other.
    QCoro::Task<bool> writeAndDrain(QByteArray bytes, QByteArray following = {});
    QCoro::Task<bool> waitUntilFlushed();
    QCoro::Task<> answerAndClose(int status, QString text);
    QCoro::Task<> lingerAndClose();
    QCoro::Task<WaitResult> waitForPeer(std::chrono::milliseconds timeout);
    // How long a body read may wait for the peer's next bytes.
    std::chrono::milliseconds bodyWait() const;
    void wake();
    void wakeForInput();
    // The peer's connection is gone: the request under way learns it.
    void noticeClosed();
    bool peerClosedTls() const;
    qint64 pendingOutput() const;
    void pullInput();
    void dropInput(qsizetype count);
    QByteArrayView input() const;
    void finishSocket();

    QPointer<QSslSocket> m_socket;
    RequestHandler m_handler;
    HttpServerLimits m_limits;
    QString m_remoteAddress;
    QString m_peerFingerprint;
    QString m_serverAuthority;
    std::function<void()> m_onEnded;
    std::function<void()> m_onBuffersFreed;
    std::unique_ptr<RequestParser> m_parser;
    std::unique_ptr<RequestHead> m_head;
    QByteArray m_input;
    qsizetype m_inputStart = 0;
    quint64 m_request = 0; // serial of the request being served
    CancelTokenPtr m_requestClosed; // given to the request being served
    bool m_bodyClosed = false;
    bool m_bodyMalformed = false;
    bool m_continueSent = false;
    QDeadlineTimer m_bodyDeadline { QDeadlineTimer::Forever }; // once limitBodyTime() set it
    bool m_aborted = false;
    bool m_closeAfterResponse = false;
    int m_answered = 0;
    bool m_awaitingRequest = false;
    bool m_idleReleasePending = false;
    std::chrono::steady_clock::time_point m_awaitingSince;
    QTimer m_timer;
    bool m_timedOut = false;
    std::coroutine_handle<> m_waiter;
    bool m_bodyReadWaiting = false;
    bool m_inputWakePending = false;
    bool m_ended = false; // run() has finished
    std::shared_ptr<HttpConnection> m_self; // held while run() is active
};

} // namespace wendaro
