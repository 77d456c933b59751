#include "core/identity/pem_text.h"
#include "core/identity/security_context_generator.h"
#include "core/identity/security_context_store.h"
#include "core/persistence/preference_keys.h"
#include "core/persistence/store_test_support.h"
#include "hosting/http/api_responses.h"
#include "hosting/routes/show_request_handler.h"
#include "hosting/server/bind_and_serve.h"
#include "hosting/support/host_discovery_script.h"
#include "screens/app/single_instance_show.h"
#include "support/busy_machine.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

namespace wendaro {
namespace {

using testing::spinUntil;

template <class T> T finish(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto run = [](QCoro::Task<T> inner, std::optional<T>& out) -> QCoro::Task<void> {
        out = co_await std::move(inner);
    };
    auto running = run(std::move(task), result);
    EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
    return result.value_or(T {});
}

void finish(QCoro::Task<void> task)
{
    ASSERT_FALSE(testing::failureOf(std::move(task)));
}

ServerTlsContext tlsOf(const StoredSecurityContext& identity)
{
    return ServerTlsContext::fromPem(
        rsaPrivateKeyPem(identity.privateKey).toLatin1(), certificatePem(identity.certificate).toLatin1());
}

// This user's preferences with their identity, and the instance that runs on them.
class SingleInstanceShowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString path = testing::testRoot() + QStringLiteral("/")
            + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral("/preferences.json");
        persistence = std::make_shared<PersistenceService>(PreferencesStore::open(path));
        identity = finish(ensureSecurityContext(persistence->store()));
        auto hooks = std::make_shared<testing::HostDiscoveryScript>();
        hooks->showAppWindow = [this] { ++shown; };
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride> { persistenceProvider.overrideWithValue(persistence) });
        testing::attachHostDiscoveryScript(*container, hooks);
    }

    // The show route of a running instance with this identity.
    void serveShow(const StoredSecurityContext& serverIdentity)
    {
        auto router = std::make_shared<RequestRouter>();
        router->post(QStringLiteral("/zelcor/remote/show"),
            [this](HttpRequest& request) { return handleShow(request, *container); });
        server = bindAndServe(0, router, tlsOf(serverIdentity));
        usePort(server->port());
    }

    void usePort(quint16 port) { finish(persistence->store().writeInt(QString::fromLatin1(kPortKey), port)); }

    std::shared_ptr<PersistenceService> persistence;
    StoredSecurityContext identity;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<HttpServer> server;
    int shown = 0;
};

TEST_F(SingleInstanceShowTest, OurRunningInstanceIsAskedToShowItsWindow)
{
    serveShow(identity);
    EXPECT_TRUE(finish(singleInstanceShow(*persistence)));
    EXPECT_EQ(shown, 1);
}

// Joins each connection to the instance only after a delay, as a busy instance is late with
// its side of the handshake.
class LateRelay {
public:
    LateRelay(quint16 target, std::chrono::milliseconds delay)
    {
        m_listener.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_listener, &QTcpServer::newConnection, &m_listener, [this, target, delay] {
            QTcpSocket* in = m_listener.nextPendingConnection();
            auto* out = new QTcpSocket(in);
            QTimer::singleShot(delay, in, [in, out, target] {
                QObject::connect(out, &QTcpSocket::connected, in, [in, out] { out->write(in->readAll()); });
                QObject::connect(in, &QIODevice::readyRead, out, [in, out] {
                    if (out->state() == QAbstractSocket::ConnectedState) {
                        out->write(in->readAll());
                    }
                });
                QObject::connect(out, &QIODevice::readyRead, in, [in, out] { in->write(out->readAll()); });
                QObject::connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
                QObject::connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
                out->connectToHost(QHostAddress::LocalHost, target);
            });
        });
    }
    quint16 port() const { return m_listener.serverPort(); }

private:
    QTcpServer m_listener;
};

TEST_F(SingleInstanceShowTest, AnInstanceLateWithItsHandshakeIsStillAsked)
{
    serveShow(identity);
    // Longer than the connect time-out: a busy instance must not be taken for none, which
    // would start a second one beside it.
    LateRelay relay(server->port(), std::chrono::milliseconds(400));
    usePort(relay.port());
    EXPECT_TRUE(finish(singleInstanceShow(*persistence)));
    EXPECT_EQ(shown, 1);
}

TEST_F(SingleInstanceShowTest, AnInstanceWithAnotherCertificateIsNotAsked)
{
    // Another user's instance on the same port of this computer.
    serveShow(generateSecurityContext());
    EXPECT_FALSE(finish(singleInstanceShow(*persistence)));
    EXPECT_EQ(shown, 0);
}

TEST_F(SingleInstanceShowTest, AWrongTokenIsRefusedAndTheSecondStartGoesOn)
{
    serveShow(identity);
    // The running instance expects another token than the one this start sends.
    const auto serverSide = std::make_shared<PersistenceService>(
        PreferencesStore::open(testing::testRoot() + QStringLiteral("/other-token/preferences.json")));
    finish(
        serverSide->store().writeString(QString::fromLatin1(kShowTokenKey), QStringLiteral("another-token")));
    container = std::make_unique<ProviderContainer>(
        std::vector<ProviderOverride> { persistenceProvider.overrideWithValue(serverSide) });
    EXPECT_FALSE(finish(singleInstanceShow(*persistence)));
}

TEST_F(SingleInstanceShowTest, NoInstanceOrASilentOneGivesUpOnItsTimeOuts)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const quint16 silentPort = silent.serverPort();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    for (const quint16 port : { silentPort, closedPort }) {
        usePort(port);
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_FALSE(finish(singleInstanceShow(*persistence))) << port;
        // A closed port is told at once, a silent listener after the handshake time-out of 1 s;
        // the bound leaves room for a loaded machine, and more for a busier one.
        EXPECT_LT(elapsed.elapsed(), testing::stretchedForLoad(std::chrono::milliseconds(3000)).count())
            << port;
    }
}

} // namespace
} // namespace wendaro
