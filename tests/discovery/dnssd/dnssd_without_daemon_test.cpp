#include "core/logging/logger.h"
#include "discovery/dnssd/dnssd_browser.h"
#include "discovery/dnssd/dnssd_registration.h"
#include "discovery/support/netns_peer.h"
#include "support/busy_machine.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>

namespace wendaro {
namespace {

using namespace std::chrono_literals;

// Outside the test hosts no daemon is reachable (see support/isolated_system_bus.cpp). Failing
// "at once" means within 2 s rather than after waiting for a daemon; on a busy machine the
// 2 s are stretched by its load, which only delays the failure.
class DnsSdWithoutDaemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (testing::netnsHostCount() > 0) {
            GTEST_SKIP() << "the test hosts have a daemon";
        }
        setLogSink([this](const QString& text) { m_lines.append(text); });
    }
    void TearDown() override { setLogSink({}); }

    QStringList m_lines;
};

TEST_F(DnsSdWithoutDaemon, BrowsingFailsAtOnceAndIsLogged)
{
    DnsSdBrowser browser;
    QElapsedTimer clock;
    clock.start();
    try {
        browser.start(QStringLiteral("_zelcor-wendarox._tcp"));
        FAIL() << "browsing started without a daemon";
    } catch (const DnsSdError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("DNS-SD browse failed: ")))
            << error.what();
    }
    EXPECT_LT(clock.elapsed(), testing::stretchedForLoad(2s).count());
    EXPECT_FALSE(browser.isActive());
    ASSERT_FALSE(m_lines.isEmpty());
    EXPECT_TRUE(m_lines.last().contains(QStringLiteral("[INFO] [Mdns] DNS-SD browse failed: ")))
        << qPrintable(m_lines.last());
}

TEST_F(DnsSdWithoutDaemon, RegisteringFailsWithoutWaitingForTheDaemon)
{
    DnsSdRegistration registration;
    std::optional<DnsSdError> failure;
    QObject::connect(
        &registration, &DnsSdOperation::failed, [&](const DnsSdError& error) { failure = error; });
    try {
        registration.start({ QStringLiteral("Wendaro"), QStringLiteral("_zelcor-wendarox._tcp"), 41288, {} });
    } catch (const DnsSdError& error) {
        failure = error;
    }
    EXPECT_TRUE(testing::spinUntil([&] { return failure.has_value(); }, testing::stretchedForLoad(2s)));
    EXPECT_FALSE(registration.isRegistered());
}

} // namespace
} // namespace wendaro
