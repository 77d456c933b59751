/*
 * Runs a real server notifier inside a provider container and sends it requests over TLS from the
 * same process. ServerFixture first puts the server identity into a preferences file, then
 * overrides the providers the notifier depends on, and builds the container last; start() or
 * server() reads the notifier out of it. A peer call sends its request on construction and gathers
 * the answer in finish(), and the JSON helpers write the bodies such a call carries. The
 * notifier's clock and the device recorder point back into the fixture, so a test steers and
 * observes the server through the fixture's public members.
 */
#pragma once

// A server notifier on the test identity with its own preferences file, hooks the test
// controls and a limiter clock the test moves, plus a TLS peer that presents a certificate
// of its choosing.

#include "core/identity/device_info.h"
#include "core/identity/pem_text.h"
#include "core/identity/security_context_store.h"
#include "core/json/json_value.h"
#include "core/persistence/persistence_service.h"
#include "core/providers/provider_container.h"
#include "hosting/http/test_tls_identity.h"
#include "hosting/server/files_api_routes.h"
#include "hosting/server/server_notifier.h"
#include "hosting/support/host_discovery_script.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <chrono>
#include <memory>
#include <optional>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUuid>

namespace wendaro::testing {

// One answer as a peer saw it.
struct PeerAnswer {
    // Stays 0 when no HTTP response came, for example after a refused handshake, because a missing
    // status attribute converts to 0; `error` then tells what happened.
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;

    // A body that does not parse gives a default JsonValue, so a check on a field fails in the
    // test instead of throwing.
    JsonValue json() const { return JsonValue::parse(body).value_or(JsonValue()); }
    JsonValue field(const QString& name) const
    {
        // Held in a local because `member` points into it; the result is copied out before it
        // goes.
        const JsonValue value = json();
        const JsonValue* member = value.member(name);
        return member ? *member : JsonValue();
    }
    QString message() const { return field(QStringLiteral("message")).toString(); }
};

// A request in flight from a peer with its own client certificate (or none).
class TestPeerCall {
public:
    // The request leaves in the constructor, so a test can look at the server while the call is
    // still open. A null identity sends no client certificate.
    TestPeerCall(const QByteArray& method, quint16 port, const QString& target, const QByteArray& body = {},
        const TestTlsIdentity* identity = &clientIdentity())
    {
        QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(target)));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The peer does not verify the server's certificate, so whichever identity the server
        // presents cannot fail the call from this side.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (identity) {
            tls.setPrivateKey(identity->privateKey);
            tls.setLocalCertificate(identity->certificate);
        }
        request.setSslConfiguration(tls);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // head() takes no body, so one passed along with HEAD is dropped; the other methods send
        // theirs, even when it is empty.
        m_reply.reset(
            method == "HEAD" ? m_manager.head(request) : m_manager.sendCustomRequest(request, method, body));
    }

    bool isFinished() const { return m_reply->isFinished(); }

    PeerAnswer finish(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        // The result of the wait is not looked at: after a timeout the reply is read as it stands,
        // with status 0 if no headers have come. readAll() drains the reply, so a second finish()
        // would find an empty body.
        spinUntil([this] { return m_reply->isFinished(); }, timeout);
        PeerAnswer answer;
        answer.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = m_reply->readAll();
        answer.error = m_reply->error();
        return answer;
    }

private:
    // One manager for each call, so calls with different certificates share no pooled connection.
    QNetworkAccessManager m_manager;
    // Declared after the manager so that it is destroyed first: the manager is the reply's QObject
    // parent and would otherwise delete it before this pointer does.
    std::unique_ptr<QNetworkReply> m_reply;
};

inline PeerAnswer peerRequest(const QByteArray& method, quint16 port, const QString& target,
    const QByteArray& body = {}, const TestTlsIdentity* identity = &clientIdentity())
{
    return TestPeerCall(method, port, target, body, identity).finish();
}

// A peer's description of itself as JSON text.
inline QByteArray registerJson(const TestTlsIdentity& identity,
    const QString& alias = QStringLiteral("Phone"), const QString& portJson = QStringLiteral("5000"),
    const QString& version = QStringLiteral("L10"))
{
    // The port goes in without quotes, so a test can pass any JSON text there, such as null or a
    // quoted string. Nothing is escaped: an alias with a quote in it breaks the JSON.
    return QStringLiteral(
        R"({"alias":"%1","deviceModel":"Pixel","deviceType":"android","fingerprint":"%2","port":%3,"version":"%4"})")
        .arg(alias, identity.fingerprint, portJson, version)
        .toUtf8();
}

inline QByteArray pairJson(const TestTlsIdentity& identity,
    const QString& pairId = QStringLiteral("peer-side-id"), const QString& alias = QStringLiteral("Phone"))
{
    // The inner description keeps registerJson's default port and version.
    return "{\"info\":" + registerJson(identity, alias) + ",\"pairId\":\"" + pairId.toUtf8() + "\"}";
}

// A container as start-up builds it, over a preferences file that holds the test identity.
class ServerFixture {
public:
    // An empty path gets a fresh file of its own; passing the path of an earlier fixture carries
    // its stored preferences over, as after a restart.
    explicit ServerFixture(
        QString preferencesPath = {}, std::optional<FilesApiFactory> filesApi = std::nullopt)
        : m_hooks(std::make_shared<HostDiscoveryScript>())
    {
        if (preferencesPath.isEmpty()) {
            preferencesPath = testRoot() + QStringLiteral("/server-")
                + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".json");
        }
        m_preferencesPath = preferencesPath;
        PreferencesStore store = PreferencesStore::open(preferencesPath);
        // The private key alone decides whether all three entries are written, so a file that
        // already has one keeps its identity.
        if (!store.contains(QString::fromLatin1(kPrivateKeyPreference))) {
            runVoidTask(store.writeString(QString::fromLatin1(kPrivateKeyPreference),
                pemBody(QString::fromLatin1(serverIdentity().privateKeyPem))));
            runVoidTask(store.writeString(QString::fromLatin1(kCertificatePreference),
                pemBody(QString::fromLatin1(serverIdentity().certificatePem))));
            runVoidTask(
                store.writeString(QString::fromLatin1(kFingerprintPreference), serverIdentity().fingerprint));
        }
        m_persistence = std::make_shared<PersistenceService>(store);
        // A test that replaces this hook no longer fills `recorded`.
        m_hooks->recordDevice = [this](const Device& device) { recorded.append(device); };
        std::vector<ProviderOverride> overrides { persistenceProvider.overrideWithValue(m_persistence),
            deviceRawInfoProvider.overrideWithValue(
                std::make_shared<DeviceInfo>(DeviceInfo { DeviceType::linux, QStringLiteral("Test Model") })),
            serverProvider.overrideWith([this](ProviderContainer& container) {
                PairingApiOptions options;
                // Reads `now` at each call, so moving it takes effect at once, whereas the time
                // limit below is copied when the notifier is built.
                options.clock = [this] { return now; };
                options.pairAnswerTimeout = pairAnswerTimeout;
                return std::make_shared<ServerNotifier>(container, options);
            }) };
        // Without a factory the container keeps the provider's own default.
        if (filesApi) {
            overrides.push_back(
                filesApiFactoryProvider.overrideWithValue(std::make_shared<FilesApiFactory>(*filesApi)));
        }
        m_container = std::make_unique<ProviderContainer>(overrides);
        attachHostDiscoveryScript(*m_container, m_hooks);
    }

    ~ServerFixture()
    {
        // Reading the provider would build a notifier just to stop it, so one that was never used
        // is left alone. The stop runs here because the container is still whole.
        if (m_container->exists(serverProvider)) {
            runVoidTask(server().stopServer());
        }
    }

    ProviderContainer& container() { return *m_container; }
    ServerNotifier& server() { return m_container->read(serverProvider); }
    PersistenceService& persistence() { return *m_persistence; }
    HostDiscoveryScript& hooks() { return *m_hooks; }
    const QString& preferencesPath() const { return m_preferencesPath; }

    // Starts on the default port (the private network has it free) and answers the port.
    quint16 start(const QString& alias = QStringLiteral("Host Computer"), int port = 41288)
    {
        const OptionalServerState state = runTask(server().startServerWith(alias, port));
        // 0 stands for a start that gave no state.
        return state ? quint16(state->port) : 0;
    }

    std::chrono::microseconds now { 1'000'000'000 }; // the limiters' clock; tests move it
    std::chrono::milliseconds pairAnswerTimeout = std::chrono::seconds(300); // set before the first start
    QList<Device> recorded;

private:
    QString m_preferencesPath;
    std::shared_ptr<PersistenceService> m_persistence;
    std::shared_ptr<HostDiscoveryScript> m_hooks;
    // Declared last and so destroyed first: the overrides capture `this`, and the clock and
    // recorder they use must outlive the container.
    std::unique_ptr<ProviderContainer> m_container;
};

} // namespace wendaro::testing
