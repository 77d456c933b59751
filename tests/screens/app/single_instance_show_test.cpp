#include "core/identity/pem_text.h"
#include "core/identity/security_context_generator.h"
#include "core/identity/security_context_store.h"
#include "core/persistence/preference_keys.h"
#include "core/persistence/store_test_support.h"
#include "hosting/http/api_responses.h"
#include "hosting/routes/host_discovery_hooks.h"
#include "hosting/routes/show_request_handler.h"
#include "hosting/server/bind_and_serve.h"
#include "screens/app/single_instance_show.h"
#include "support/busy_machine.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTcpServer>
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
        auto hooks = std::make_shared<HostDiscoveryHooks>();
        hooks->showAppWindow = [this] { ++shown; };
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride> { persistenceProvider.overrideWithValue(persistence),
                hostDiscoveryHooksProvider.overrideWithValue(hooks) });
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
    // The connect time-out of 0.1 s covers the TLS handshake, which a busy machine can take
    // longer than that to run on both sides: there the ask is tried again, a few times, and
    // each try that reached the instance showed the window once. An idle machine asks once.
    bool asked = false;
    int tried = 0;
    do {
        ++tried;
        asked = finish(singleInstanceShow(*persistence));
    } while (!asked && tried < 5 && testing::busyMachineFactor() > 1);
    EXPECT_TRUE(asked) << tried << " tries";
    EXPECT_GE(shown, 1);
    EXPECT_LE(shown, tried);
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
        // The time-outs add up to 0.6 s; the bound leaves room for a loaded machine, and more
        // for a busier one.
        EXPECT_LT(elapsed.elapsed(), testing::stretchedForLoad(std::chrono::milliseconds(3000)).count())
            << port;
    }
}

} // namespace
} // namespace wendaro
