// In the test hosts of tests/netns/run_in_hosts.sh with multicast on: a computer that starts
// next door shows in the Browse tab as not paired, and goes when it says goodbye.

#include "discovery/support/netns_instance.h"
#include "discovery/support/netns_peer.h"
#include "screens/browse/browse_tab_state.h"
#include "support/busy_machine.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::announcePeerStep;
using testing::isNetnsPeer;
using testing::netnsHostCount;
using testing::NetnsInstance;
using testing::NetnsPeer;
using testing::runVoidTask;
using testing::spinUntil;
using testing::stretchedForLoad;

QStringList cardTitles(BrowseCardsModel& cards)
{
    QStringList titles;
    for (int row = 0; row < cards.rowCount(); ++row)
        titles.append(cards.data(cards.index(row), BrowseCardsModel::titleRole).toString());
    return titles;
}

// Made in this run's folder once the Browse tab listed the peer: the peer says goodbye only
// then, however long a busy machine took to list it.
QString goodbyeFile()
{
    return qEnvironmentVariable("NETNS_RUN_DIR") + QStringLiteral("/browse-tab-goodbye");
}

TEST(NetnsBrowseTabPeer, AnnouncesItselfThenSaysGoodbye)
{
    if (!isNetnsPeer())
        GTEST_SKIP() << "started by NetnsBrowseTab in another test host";
    NetnsInstance instance(QStringLiteral("defaults"));
    ASSERT_GT(instance.port(), 0);
    announcePeerStep(QStringLiteral("started"));
    spinUntil([] { return QFile::exists(goodbyeFile()); }, 120s);
    runVoidTask(instance.nearby().sendExitAnnouncement());
    announcePeerStep(QStringLiteral("gone"));
    spinUntil([] { return false; }, 1s);
}

TEST(NetnsBrowseTab, AnUnpairedComputerAppearsWithAStarAndGoesWithItsGoodbye)
{
    if (netnsHostCount() < 2 || isNetnsPeer())
        GTEST_SKIP() << "runs in two test hosts of tests/netns";
    NetnsInstance own(QStringLiteral("defaults"));
    SnackBarService snackBar;
    BrowseTabState tab(
        own.fixture().container(), snackBar, [](BrowseSession) -> QCoro::Task<void> { co_return; },
        []() -> QCoro::Task<void> { co_return; });
    const QString card = QStringLiteral("Host 2 *");
    EXPECT_FALSE(cardTitles(*tab.visibleCards()).contains(card));

    NetnsPeer peer(2, QStringLiteral("NetnsBrowseTabPeer.AnnouncesItselfThenSaysGoodbye"));
    ASSERT_TRUE(peer.waitForStep(QStringLiteral("started"), 60s)) << qPrintable(peer.output());
    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_TRUE(spinUntil([&] { return cardTitles(*tab.visibleCards()).contains(card); }, 30s))
        << qPrintable(own.log());
    // Within 2 s of its start on an idle machine; on a busy one both processes wait for
    // cores, which stretches the 2 s by the load and says nothing about the Browse tab.
    EXPECT_LT(sinceStart.elapsed(), stretchedForLoad(2s).count()) << qPrintable(own.log());
    std::printf("NOTE the Browse tab lists the new computer %lld ms after it started\n",
        static_cast<long long>(sinceStart.elapsed()));
    ASSERT_TRUE(QFile(goodbyeFile()).open(QIODevice::WriteOnly));

    ASSERT_TRUE(peer.waitForStep(QStringLiteral("gone"), 30s)) << qPrintable(peer.output());
    EXPECT_TRUE(spinUntil([&] { return !cardTitles(*tab.visibleCards()).contains(card); }, 30s))
        << qPrintable(own.log());
    EXPECT_EQ(peer.waitForExit(20s), 0) << qPrintable(peer.output());
}

} // namespace
} // namespace wendaro
