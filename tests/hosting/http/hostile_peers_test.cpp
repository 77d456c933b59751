// Peers that try to put the server out of service: port scanners, descriptor exhaustion,
// over-long lengths, and TLS clients that ask for weak protection.

#include "http_server_fixture.h"
#include "support/descriptor_limit.h"
#include "support/time_scale.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <QDeadlineTimer>
#include <QSslCipher>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace wendaro;
using namespace wendaro::testing;
using namespace std::chrono_literals;

namespace {

// A TCP connection to the server that never starts TLS: a port scanner's, or a silent peer.
class BareConnection {
public:
    // From this loopback source address, the system's choice when none.
    explicit BareConnection(quint16 port, const char* source = nullptr)
    {
        m_descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_descriptor < 0) {
            return;
        }
        if (source) {
            sockaddr_in local {};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &local.sin_addr);
            ::bind(m_descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Non-blocking, so that a full accept queue never stalls the test's event loop.
        ::connect(m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~BareConnection() { close(); }
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;

    bool isValid() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }
    void sendGarbage() const
    {
        if (m_descriptor >= 0) {
            [[maybe_unused]] const auto sent = ::send(m_descriptor, "\x16\x03\x01\x00", 4, MSG_NOSIGNAL);
        }
    }
    // Whether the server has closed its end (it never sends anything to a peer that does not
    // start TLS).
    bool isClosedByServer() const
    {
        char byte = 0;
        const ssize_t got = ::recv(m_descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got >= 0) {
            return got == 0;
        }
        // Still connecting (ENOTCONN) or waiting: open.
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN;
    }
    void close()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }

private:
    int m_descriptor = -1;
};

void spinFor(std::chrono::milliseconds time)
{
    spinUntil([] { return false; }, time);
}

using SessionPointer = std::unique_ptr<SSL_SESSION, decltype(&SSL_SESSION_free)>;

// A TLS client of OpenSSL's own, for what no toolkit socket does: a close_notify that leaves
// the TCP connection open, a count of the session tickets the server sends, and the offer of
// an earlier connection's session.
class NativeTlsClient {
public:
    explicit NativeTlsClient(quint16 port, int maxVersion = TLS1_3_VERSION, SSL_SESSION* offered = nullptr)
        : m_tcp(port)
    {
        SSL_CTX_set_max_proto_version(m_context.get(), maxVersion);
        SSL_CTX_set_session_cache_mode(
            m_context.get(), SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        SSL_CTX_sess_set_new_cb(m_context.get(), [](SSL* ssl, SSL_SESSION* session) {
            if (SSL_SESSION_has_ticket(session)) {
                ++static_cast<NativeTlsClient*>(SSL_get_app_data(ssl))->m_tickets;
            }
            return 0; // the session stays OpenSSL's
        });
        m_ssl.reset(SSL_new(m_context.get()));
        SSL_set_app_data(m_ssl.get(), this);
        SSL_set_fd(m_ssl.get(), m_tcp.descriptor());
        if (offered) {
            SSL_set_session(m_ssl.get(), offered);
        }
    }

    // Presents this certificate in the handshake; before it.
    void present(const TestTlsIdentity& identity)
    {
        const std::unique_ptr<BIO, decltype(&BIO_free)> certificate(
            BIO_new_mem_buf(identity.certificatePem.constData(), int(identity.certificatePem.size())),
            BIO_free);
        const std::unique_ptr<BIO, decltype(&BIO_free)> key(
            BIO_new_mem_buf(identity.privateKeyPem.constData(), int(identity.privateKeyPem.size())),
            BIO_free);
        const std::unique_ptr<X509, decltype(&X509_free)> x509(
            PEM_read_bio_X509(certificate.get(), nullptr, nullptr, nullptr), X509_free);
        const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
            PEM_read_bio_PrivateKey(key.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
        SSL_use_certificate(m_ssl.get(), x509.get());
        SSL_use_PrivateKey(m_ssl.get(), pkey.get());
    }

    bool isValid() const { return m_tcp.isValid(); }
    bool handshake()
    {
        return retry([this] { return SSL_connect(m_ssl.get()); }) == 1;
    }
    bool send(const QByteArray& bytes)
    {
        return retry([&] { return SSL_write(m_ssl.get(), bytes.constData(), int(bytes.size())); })
            == bytes.size();
    }
    // Some bytes of the answer; the tickets of TLS 1.3 come before it.
    bool readSome()
    {
        char answer[4096];
        return retry([&] { return SSL_read(m_ssl.get(), answer, sizeof answer); }) > 0;
    }
    void sendCloseNotify() { SSL_shutdown(m_ssl.get()); }
    int tickets() const { return m_tickets; }
    QString version() const { return QString::fromLatin1(SSL_get_version(m_ssl.get())); }
    // The session of this connection, as a later one would offer it.
    SessionPointer session() const { return SessionPointer(SSL_get1_session(m_ssl.get()), SSL_SESSION_free); }
    bool resumedASession() const { return SSL_session_reused(m_ssl.get()) == 1; }

private:
    int retry(const std::function<int()>& step)
    {
        int result = -1;
        spinUntil(
            [&] {
                result = step();
                const int error = SSL_get_error(m_ssl.get(), result);
                return result > 0 || (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE);
            },
            10s);
        return result;
    }

    BareConnection m_tcp;
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> m_context { SSL_CTX_new(TLS_client_method()),
        SSL_CTX_free };
    std::unique_ptr<SSL, decltype(&SSL_free)> m_ssl { nullptr, SSL_free };
    int m_tickets = 0;
};

// Retries until a TLS request is answered or the deadline passes; the answer's status.
int statusOfFirstAnswer(quint16 port, QDeadlineTimer deadline)
{
    while (!deadline.hasExpired()) {
        RawTlsClient client(port);
        if (client.connect(std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 1)))) {
            client.send("GET /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            if (const std::optional<RawResponse> response = client.readResponse(false, 2s)) {
                return response->status;
            }
        }
        spinFor(20ms);
    }
    return 0;
}

} // namespace

class HostilePeers : public HttpServerFixture {
protected:
    // Connections that present the client identity's certificate are a paired device's.
    void pairTheClient()
    {
        m_server->setPairedPeerCheck(
            [paired = clientIdentity().fingerprint](const QString& peer) { return peer == paired; });
    }
};

TEST_F(HostilePeers, HalfOpenConnectionsNeverStopTheServer)
{
    HttpServerLimits limits;
    limits.handshakeTimeout = 2s;
    for (const int count : { 30, 100, 1000 }) {
        SCOPED_TRACE(count);
        startServer(limits);
        // A scanner's way: connect, perhaps send a byte or two, close; in waves, as the
        // accept queue of the listening socket holds only so many.
        for (int sent = 0; sent < count; sent += 25) {
            std::vector<std::unique_ptr<BareConnection>> wave;
            for (int i = sent; i < std::min(count, sent + 25); ++i) {
                wave.push_back(std::make_unique<BareConnection>(m_server->port()));
                ASSERT_TRUE(wave.back()->isValid());
                if (i % 2 == 0) {
                    wave.back()->sendGarbage();
                }
            }
            spinFor(30ms);
        }
        // And peers that stay silent, more than one address may hold: they go at the
        // handshake time-out.
        std::vector<std::unique_ptr<BareConnection>> silent;
        for (int i = 0; i < 40; ++i) {
            silent.push_back(std::make_unique<BareConnection>(m_server->port()));
            if (i % 10 == 9) {
                spinFor(20ms);
            }
        }
        // Their places free at the handshake time-out, later on a busy machine; only a server
        // that never frees them misses this deadline.
        const QDeadlineTimer deadline(limits.handshakeTimeout + scaled(10s));
        EXPECT_EQ(statusOfFirstAnswer(m_server->port(), deadline), 200);
        EXPECT_LE(m_server->handshakingConnections(), limits.maxStrangerConnectionsPerAddress);
        runVoidTask(m_server->close());
        m_server.reset();
    }
}

TEST_F(HostilePeers, AcceptingResumesOnceDescriptorsAreFreeAgain)
{
    startServer();
    DescriptorLimit limit;
    std::vector<std::unique_ptr<BareConnection>> waiting;
    for (int i = 0; i < 10; ++i) {
        waiting.push_back(std::make_unique<BareConnection>(m_server->port()));
    }
    // No descriptor left: every number below the limit is taken.
    const int inUse = openDescriptors();
    ASSERT_TRUE(limit.set(rlim_t(inUse)));
    DescriptorFiller fillers;
    spinFor(700ms); // accepting fails a few times meanwhile
    EXPECT_EQ(m_server->handshakingConnections() + m_server->openConnections(), 0);
    fillers.release();
    waiting.clear();
    limit.restore();
    EXPECT_EQ(statusOfFirstAnswer(m_server->port(), QDeadlineTimer(10s)), 200);
}

TEST_F(HostilePeers, HandshakesBeyondTheGlobalCapTakeTheOldestPlacesAndTheirPlacesReturn)
{
    HttpServerLimits limits;
    limits.maxConnections = 3;
    limits.handshakeTimeout = 500ms;
    startServer(limits);
    std::vector<std::unique_ptr<BareConnection>> silent;
    for (int i = 0; i < 6; ++i) {
        silent.push_back(std::make_unique<BareConnection>(m_server->port()));
    }
    ASSERT_TRUE(spinUntil([this] { return m_server->handshakingConnections() == 3; }));
    spinFor(100ms);
    EXPECT_EQ(m_server->handshakingConnections(), 3) << "the oldest were closed at once";
    EXPECT_EQ(statusOfFirstAnswer(m_server->port(), QDeadlineTimer(10s)), 200);
    EXPECT_TRUE(spinUntil([this] { return m_server->handshakingConnections() == 0; }));
}

TEST_F(HostilePeers, AtTheCapANewConnectionTakesThePlaceOfTheStrangerIdleLongest)
{
    HttpServerLimits limits;
    limits.maxConnections = 4;
    startServer(limits);
    pairTheClient();
    // The paired device's connection is the oldest, but it has been used: it stays.
    auto paired = connectedClient();
    paired->send(get("/echo"));
    ASSERT_TRUE(paired->readResponse());
    // A connection that showed no certificate, even one that was answered, goes before it.
    std::vector<std::unique_ptr<RawTlsClient>> strangers;
    strangers.push_back(connectedClient(nullptr));
    strangers.back()->send(get("/echo"));
    ASSERT_TRUE(strangers.back()->readResponse());
    for (int i = 0; i < 2; ++i) {
        strangers.push_back(connectedClient(nullptr));
    }
    ASSERT_TRUE(spinUntil([this] { return m_server->openConnections() == 4; }));

    // Each newcomer takes the oldest stranger's place, in the order they came.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto newcomer = connectedClient(nullptr);
        EXPECT_TRUE(strangers[i]->waitClosed(10s));
        newcomer->send(get("/echo"));
        EXPECT_TRUE(newcomer->readResponse());
        strangers.push_back(std::move(newcomer));
    }
    EXPECT_FALSE(strangers[3]->isClosed());
    EXPECT_FALSE(strangers[4]->isClosed());
    paired->send(get("/echo"));
    const std::optional<RawResponse> answer = paired->readResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);

    // With only the paired device's connection idle, even it gives way.
    runVoidTask(m_server->close());
    startServer(limits);
    pairTheClient();
    auto first = connectedClient();
    first->send(get("/echo"));
    ASSERT_TRUE(first->readResponse());
    std::vector<std::unique_ptr<RawTlsClient>> busy;
    for (int i = 0; i < 3; ++i) {
        busy.push_back(connectedClient());
        busy.back()->send(get("/slow"));
    }
    ASSERT_TRUE(spinUntil([this] { return m_state->slowRunning == 3; }));
    auto last = connectedClient();
    EXPECT_TRUE(first->waitClosed(10s));
    EXPECT_TRUE(last->socket().isEncrypted());
    // The requests under way end before the test does, not suspended in the routes for ever.
    m_state->releaseSlow = true;
    EXPECT_TRUE(spinUntil([this] { return m_state->slowRunning == 0; }));
}

TEST_F(HostilePeers, AtTheCapAStrangerGivesWayWhateverItIsDoing)
{
    HttpServerLimits limits;
    limits.maxConnections = 4; // three of them for strangers
    startServer(limits);
    pairTheClient();
    auto paired = connectedClient();
    paired->send(get("/echo"));
    ASSERT_TRUE(paired->readResponse());
    // Strangers from addresses of their own, each with a request under way: a head not yet
    // ended, a body not yet sent whole, a handler that runs.
    const QByteArray begun[] = { "GET /echo HTTP/1.1\r\nHost: a\r\nX-Slow: a",
        post("/json", QByteArray(100, 'a')).chopped(50), get("/slow") };
    std::vector<std::unique_ptr<RawTlsClient>> strangers;
    for (const QByteArray& request : begun) {
        strangers.push_back(std::make_unique<RawTlsClient>(m_server->port(), nullptr));
        strangers.back()->bindTo(QHostAddress(QStringLiteral("127.0.0.%1").arg(strangers.size() + 1)));
        ASSERT_TRUE(strangers.back()->connect());
        ASSERT_TRUE(strangers.back()->sendAll(request));
    }
    ASSERT_TRUE(spinUntil([this] { return m_state->slowRunning == 1; }));
    spinFor(100ms); // the head and the body are read as far as they go

    // Each new connection of the paired device takes the place of the stranger that came first.
    std::vector<std::unique_ptr<RawTlsClient>> newcomers;
    for (std::size_t i = 0; i < strangers.size(); ++i) {
        SCOPED_TRACE(i);
        newcomers.push_back(connectedClient());
        EXPECT_TRUE(strangers[i]->waitClosed(10s));
        newcomers.back()->send(get("/echo"));
        EXPECT_TRUE(newcomers.back()->readResponse());
    }
    paired->send(get("/echo"));
    EXPECT_TRUE(paired->readResponse()) << "the paired device's own connection kept its place";
    m_state->releaseSlow = true;
}

TEST_F(HostilePeers, AtTheCapPairedDevicesConnectionsWithARequestUnderWayKeepTheirPlace)
{
    HttpServerLimits limits;
    limits.maxConnections = 4;
    startServer(limits);
    pairTheClient();
    std::vector<std::unique_ptr<RawTlsClient>> busy;
    for (int i = 0; i < 4; ++i) {
        busy.push_back(connectedClient());
        busy.back()->send(get("/slow"));
    }
    ASSERT_TRUE(spinUntil([this] { return m_state->slowRunning == 4; }));

    RawTlsClient refused(m_server->port(), nullptr);
    EXPECT_FALSE(refused.connect(5s));
    m_state->releaseSlow = true;
    for (std::size_t i = 0; i < busy.size(); ++i) {
        const std::optional<RawResponse> answer = busy[i]->readResponse(false, 10s);
        ASSERT_TRUE(answer) << i;
        EXPECT_EQ(answer->status, 200);
    }
}

TEST_F(HostilePeers, StrangersOfOneAddressCannotPushOutThoseOfAnother)
{
    HttpServerLimits limits;
    limits.maxConnections = 8; // six of them for strangers
    limits.handshakeTimeout = 120s; // the silent connections stay for the whole test
    startServer(limits);
    using Connections = std::vector<std::unique_ptr<BareConnection>>;
    const auto openFrom = [this](const char* source, int count) {
        Connections opened;
        for (int i = 0; i < count; ++i) {
            opened.push_back(std::make_unique<BareConnection>(m_server->port(), source));
        }
        return opened;
    };
    const auto stillOpen = [](const Connections& connections) {
        return int(std::count_if(connections.begin(), connections.end(),
            [](const auto& connection) { return !connection->isClosedByServer(); }));
    };
    // One address takes every stranger's place; a connection from another one (a paired
    // device in its handshake, say) gets one of them.
    Connections first = openFrom("127.0.0.2", 6);
    ASSERT_TRUE(spinUntil([this] { return m_server->handshakingConnections() == 6; }));
    Connections mid = openFrom("127.0.0.3", 1);
    ASSERT_TRUE(spinUntil([&] { return stillOpen(first) == 5; }));
    // However many more the first address opens, they take its own places.
    Connections flood = openFrom("127.0.0.2", 20);
    ASSERT_TRUE(spinUntil([&] { return stillOpen(first) == 0 && stillOpen(flood) == 5; }));
    // A third address gets places until it holds nearly as many as the first, then its own
    // newcomers take its own places.
    Connections third = openFrom("127.0.0.4", 20);
    ASSERT_TRUE(spinUntil([&] { return stillOpen(flood) == 3 && stillOpen(third) == 2; }));
    spinFor(200ms);
    EXPECT_EQ(stillOpen(flood), 3);
    EXPECT_EQ(stillOpen(third), 2);
    EXPECT_EQ(stillOpen(mid), 1);

    // And a paired device that connects now is answered while all of them wait.
    pairTheClient();
    RawTlsClient paired(m_server->port());
    paired.bindTo(QHostAddress(QStringLiteral("127.0.0.5")));
    ASSERT_TRUE(paired.connect());
    paired.send(get("/echo"));
    const std::optional<RawResponse> answer = paired.readResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(stillOpen(mid), 1);
    EXPECT_EQ(stillOpen(flood), 2) << "the paired device took a place of the address that held most";
    EXPECT_EQ(m_server->strangerConnections(), 5);
}

TEST_F(HostilePeers, AConnectionThatSendsNoFirstRequestSoonIsClosed)
{
    HttpServerLimits limits;
    limits.firstRequestTimeout = 300ms;
    startServer(limits);
    auto silent = connectedClient(nullptr);
    auto used = connectedClient();
    used->send(get("/echo"));
    ASSERT_TRUE(used->readResponse());
    EXPECT_TRUE(silent->waitClosed(10s)) << "long before the idle time-out of a minute";
    // Between requests the idle time-out holds, not the first request's.
    spinFor(600ms);
    used->send(get("/echo"));
    const std::optional<RawResponse> answer = used->readResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}

TEST_F(HostilePeers, ThePeersCloseNotifyEndsAnIdleConnection)
{
    startServer();
    NativeTlsClient client(m_server->port());
    ASSERT_TRUE(client.isValid());
    spinFor(50ms); // the non-blocking connect completes
    ASSERT_TRUE(client.handshake());
    ASSERT_TRUE(client.send(get("/echo")));
    ASSERT_TRUE(client.readSome());
    ASSERT_EQ(m_server->openConnections(), 1);

    client.sendCloseNotify(); // the TCP connection stays open on this side
    EXPECT_TRUE(spinUntil([this] { return m_server->openConnections() == 0; }, 5s))
        << "closed long before the idle time-out";
}

TEST_F(HostilePeers, NoSessionTicketIsIssued)
{
    // A session is never resumed (the next test), so a ticket would only cost its making.
    startServer();
    for (const auto& [name, version] :
        { std::pair { "TLS 1.3", TLS1_3_VERSION }, std::pair { "TLS 1.2", TLS1_2_VERSION } }) {
        SCOPED_TRACE(name);
        NativeTlsClient client(m_server->port(), version);
        ASSERT_TRUE(client.isValid());
        spinFor(50ms);
        ASSERT_TRUE(client.handshake());
        EXPECT_EQ(client.version(), QString::fromLatin1(version == TLS1_3_VERSION ? "TLSv1.3" : "TLSv1.2"));
        ASSERT_TRUE(client.send(get("/echo")));
        ASSERT_TRUE(client.readSome());
        EXPECT_EQ(client.tickets(), 0);
    }
}

TEST_F(HostilePeers, NoSessionIsResumed)
{
    // A resumed session would skip the client certificate of the new connection. The
    // connections share one TLS context, so each one offers the session of the one before,
    // from a peer with a certificate and from one without.
    startServer();
    const struct {
        const char* name;
        int version;
        const TestTlsIdentity* identity;
    } cases[] = {
        { "TLS 1.3 with a certificate", TLS1_3_VERSION, &clientIdentity() },
        { "TLS 1.3 without", TLS1_3_VERSION, nullptr },
        { "TLS 1.2 with a certificate", TLS1_2_VERSION, &clientIdentity() },
        { "TLS 1.2 without", TLS1_2_VERSION, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionPointer offered(nullptr, SSL_SESSION_free);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            NativeTlsClient client(m_server->port(), c.version, offered.get());
            if (c.identity) {
                client.present(*c.identity);
            }
            ASSERT_TRUE(client.isValid());
            spinFor(50ms);
            ASSERT_TRUE(client.handshake()) << "a session offered must not fail the handshake";
            ASSERT_TRUE(client.send(get("/echo")));
            ASSERT_TRUE(client.readSome());
            EXPECT_FALSE(client.resumedASession());
            offered = client.session();
            ASSERT_TRUE(offered);
        }
    }
}

TEST_F(HostilePeers, ContentLengthsBeyondAnyLimitAreAnswered413AtOnce)
{
    startServer();
    for (const QByteArray& length : { QByteArray("65537"), QByteArray("9223372036854775807"),
             QByteArray("9223372036854775808"), QByteArray("18446744073709551615"),
             QByteArray("18446744073709551616"), QByteArray("99999999999999999999999999") }) {
        SCOPED_TRACE(length.constData());
        auto client = connectedClient();
        client->send("POST /json HTTP/1.1\r\nHost: a\r\ncontent-length: " + length + "\r\n\r\n{}");
        const std::optional<RawResponse> response = client->readResponse(false, 5s);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 413);
    }
}

TEST_F(HostilePeers, OnlyTls13AndForwardSecretAeadTls12AreOffered)
{
    startServer();
    const struct {
        const char* name;
        QSsl::SslProtocol protocol;
        const char* cipher; // nullptr: the client's defaults
        bool connects;
    } cases[] = {
        { "TLS 1.3", QSsl::TlsV1_3, nullptr, true },
        { "TLS 1.2 ECDHE AES-GCM", QSsl::TlsV1_2, "ECDHE-RSA-AES128-GCM-SHA256", true },
        { "TLS 1.2 ECDHE ChaCha20", QSsl::TlsV1_2, "ECDHE-RSA-CHACHA20-POLY1305", true },
        { "TLS 1.2 ECDHE CBC", QSsl::TlsV1_2, "ECDHE-RSA-AES128-SHA256", false },
        { "TLS 1.2 static RSA GCM", QSsl::TlsV1_2, "AES128-GCM-SHA256", false },
        { "TLS 1.2 static RSA CBC", QSsl::TlsV1_2, "AES256-SHA256", false },
        { "TLS 1.2 DHE GCM", QSsl::TlsV1_2, "DHE-RSA-AES128-GCM-SHA256", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawTlsClient client(m_server->port());
        QSslConfiguration configuration = client.socket().sslConfiguration();
        configuration.setProtocol(c.protocol);
        if (c.cipher) {
            const QSslCipher cipher(QString::fromLatin1(c.cipher));
            if (cipher.isNull()) {
                ASSERT_FALSE(c.connects) << "the client library lacks a suite the server needs";
                continue;
            }
            configuration.setCiphers({ cipher });
        }
        client.socket().setSslConfiguration(configuration);
        EXPECT_EQ(client.connect(3s), c.connects);
        if (c.connects) {
            client.send(get("/echo"));
            EXPECT_TRUE(client.readResponse());
        }
    }
}
