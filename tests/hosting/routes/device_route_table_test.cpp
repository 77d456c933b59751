/*
 * Calls the show route's handler directly with a made-up remote address and query, and separately
 * applies the pending-pair transforms to plain state values. The fixture builds a container on its
 * own settings file and counts runs of the window hook, so a refusal shows both in the status and
 * in a count that stays put. No server is started: the request carries the connection details a
 * server would have filled in.
 */
#include "core/persistence/persistence_service.h"
#include "hosting/routes/device_route_table.h"
#include "hosting/routes/show_request_handler.h"
#include "hosting/support/host_discovery_script.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QUuid>

using namespace wendaro;
using namespace wendaro::testing;

namespace {

class ShowRoute : public ::testing::Test {
protected:
    // The random file name gives each test its own settings, so the token one test stores is not
    // met by the next. The persistence object has to exist before the container, whose override
    // takes it.
    ShowRoute()
        : m_persistence(
            std::make_shared<PersistenceService>(PreferencesStore::open(testRoot() + QStringLiteral("/show-")
                + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".json"))))
        , m_hooks(std::make_shared<HostDiscoveryScript>())
        , m_container({ persistenceProvider.overrideWithValue(m_persistence) })
    {
        attachHostDiscoveryScript(m_container, m_hooks);
        m_hooks->showAppWindow = [this] { ++m_shown; };
    }

    // Answers the status alone; the empty JSON body is checked here because refusals carry it as
    // well as successes.
    int show(const QString& remote, const QString& query)
    {
        HttpRequest request("POST", (QStringLiteral("/zelcor/remote/show") + query).toUtf8());
        request.setConnectionInfo(remote, QString(), QStringLiteral("127.0.0.1:41288"));
        const HttpResponse response = runTask(handleShow(request, m_container));
        EXPECT_EQ(response.body(), QByteArray("{}"));
        EXPECT_EQ(response.header("content-type"), QByteArray("application/json"));
        return response.status();
    }

    std::shared_ptr<PersistenceService> m_persistence;
    std::shared_ptr<HostDiscoveryScript> m_hooks;
    ProviderContainer m_container;
    int m_shown = 0;
};

} // namespace

TEST_F(ShowRoute, OnlyTheLoopbackAddressWithTheTokenShowsTheWindow)
{
    const QString token = QStringLiteral("?token=") + QString::fromLatin1(kDefaultShowToken);
    EXPECT_EQ(show(QStringLiteral("127.0.0.1"), token), 200);
    EXPECT_EQ(m_shown, 1);
    EXPECT_EQ(show(QStringLiteral("192.168.1.20"), token), 403);
    EXPECT_EQ(show(QStringLiteral("127.0.0.1"), QString()), 403);
    EXPECT_EQ(show(QStringLiteral("127.0.0.1"), QStringLiteral("?token=wrong")), 403);
    EXPECT_EQ(m_shown, 1);

    // The token is a setting; the built-in value no longer opens the window once it changed.
    runVoidTask(
        m_persistence->store().writeString(QString::fromLatin1(kShowTokenKey), QStringLiteral("changed")));
    EXPECT_EQ(show(QStringLiteral("127.0.0.1"), token), 403);
    EXPECT_EQ(show(QStringLiteral("127.0.0.1"), QStringLiteral("?token=changed")), 200);
    EXPECT_EQ(m_shown, 2);

    // The hook that throws takes the place of the counting one, and the caller still gets 200.
    m_hooks->showAppWindow = [] { throw std::runtime_error("no window"); };
    EXPECT_EQ(show(QStringLiteral("127.0.0.1"), QStringLiteral("?token=changed")), 200);
}

TEST(PendingPairTransforms, SetAndClearBothFieldsAndLeaveAStoppedServerStopped)
{
    // An empty state stands for a stopped server; both transforms hand it back empty rather than
    // creating a state.
    EXPECT_FALSE(setPendingPair(QStringLiteral("fp"), PairResponseChannel([](bool) {}))(std::nullopt));
    EXPECT_FALSE(clearPendingPair()(std::nullopt));

    ServerState running;
    running.alias = QStringLiteral("Host");
    running.port = 41288;
    const PairResponseChannel channel([](bool) {});
    const OptionalServerState pending = setPendingPair(QStringLiteral("fp"), channel)(running);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->pairFingerprint, QStringLiteral("fp"));
    EXPECT_EQ(pending->pairResponseHandler, channel);
    EXPECT_EQ(pending->alias, QStringLiteral("Host"));
    // Comparing the whole state shows that clearing undoes both pair fields and leaves alias and
    // port alone.
    EXPECT_EQ(clearPendingPair()(pending), OptionalServerState(running));
}
