#include "discovery/dnssd/mdns_resolve_queue.h"
#include "discovery/support/manual_gate.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <memory>
#include <QElapsedTimer>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::ManualGate;
using testing::spinUntil;

DnsSdService sighting(const QString& name, int interfaceIndex)
{
    DnsSdService service;
    service.name = name;
    service.type = QStringLiteral("_zelcor-wendarox._tcp.");
    service.domain = QStringLiteral("local.");
    service.interfaceIndex = interfaceIndex;
    return service;
}

// Counts the resolves and answers each as the test says; a gate, when set, holds each one.
struct ScriptedResolves {
    QList<int> interfaces; // of each resolve started, in order
    bool succeeds = true;
    ManualGate* gate = nullptr;

    MdnsResolveQueue::Step step()
    {
        return [this](DnsSdService service) -> QCoro::Task<bool> {
            interfaces.append(service.interfaceIndex);
            if (gate) {
                co_await gate->wait();
            }
            co_return succeeds;
        };
    }
};

TEST(MdnsResolveQueue, AServiceFoundWhileItsResolveRunsIsResolvedOnceMoreAfterIt)
{
    MdnsResolveQueue queue(10ms);
    ScriptedResolves resolves;
    ManualGate first;
    resolves.gate = &first;
    const QString name = QStringLiteral("Peer PC");
    queue.found(sighting(name, 2), resolves.step());
    ASSERT_TRUE(queue.isResolving(name));
    // Found again three times meanwhile (another interface, then a move): one more resolve,
    // of the latest sighting.
    queue.found(sighting(name, 3), resolves.step());
    queue.found(sighting(name, 4), resolves.step());
    queue.found(sighting(name, 5), resolves.step());
    EXPECT_EQ(resolves.interfaces, QList<int> { 2 });
    resolves.gate = nullptr;
    first.open();
    ASSERT_TRUE(spinUntil([&] { return !queue.isResolving(name); }, 5s));
    EXPECT_EQ(resolves.interfaces, (QList<int> { 2, 5 }));

    // Another service resolves beside it; once idle, a new sighting resolves at once.
    queue.found(sighting(QStringLiteral("Other PC"), 2), resolves.step());
    queue.found(sighting(name, 6), resolves.step());
    EXPECT_EQ(resolves.interfaces, (QList<int> { 2, 5, 2, 6 }));
}

TEST(MdnsResolveQueue, AFailedResolveIsTriedAgainThreeTimesWithDoublingDelaysUntilLost)
{
    MdnsResolveQueue queue(40ms);
    ScriptedResolves resolves;
    resolves.succeeds = false;
    const QString name = QStringLiteral("Peer PC");
    QElapsedTimer clock;
    clock.start();
    queue.found(sighting(name, 2), resolves.step());
    QList<qint64> at;
    for (int retry = 1; retry <= 3; ++retry) {
        ASSERT_TRUE(spinUntil([&] { return resolves.interfaces.size() == retry + 1; }, 10s)) << retry;
        at.append(clock.elapsed());
    }
    // 40, then 80, then 160 ms apart: none before it is due (counted from the start, since
    // this loop may notice a retry late).
    EXPECT_GE(at[0], 40);
    EXPECT_GE(at[1], 40 + 80);
    EXPECT_GE(at[2], 40 + 80 + 160);
    EXPECT_FALSE(queue.isRetryPending(name)) << "three retries in all";
    spinUntil([] { return false; }, 400ms);
    EXPECT_EQ(resolves.interfaces.size(), 4);

    // Found anew, it gets fresh retries; lost, the pending one is dropped.
    queue.found(sighting(name, 3), resolves.step());
    EXPECT_EQ(resolves.interfaces.size(), 5);
    EXPECT_TRUE(queue.isRetryPending(name));
    queue.lost(name);
    EXPECT_FALSE(queue.isRetryPending(name));
    spinUntil([] { return false; }, 200ms);
    EXPECT_EQ(resolves.interfaces.size(), 5);

    // A resolve that succeeds on a retry ends the retries.
    queue.found(sighting(name, 4), resolves.step());
    resolves.succeeds = true;
    ASSERT_TRUE(spinUntil([&] { return resolves.interfaces.size() == 7; }, 10s));
    spinUntil([] { return false; }, 200ms);
    EXPECT_EQ(resolves.interfaces.size(), 7);
    EXPECT_FALSE(queue.isRetryPending(name));
}

TEST(MdnsResolveQueue, TheEndOfTheBrowseForgetsEveryServiceAndItsRetries)
{
    MdnsResolveQueue queue(20ms);
    ScriptedResolves resolves;
    ManualGate held;
    resolves.gate = &held;
    resolves.succeeds = false;
    const QString name = QStringLiteral("Peer PC");
    queue.found(sighting(name, 2), resolves.step());
    queue.found(sighting(name, 3), resolves.step());
    queue.clear();
    held.open();
    spinUntil([] { return false; }, 200ms);
    EXPECT_EQ(resolves.interfaces, QList<int> { 2 }) << "neither the sighting found meanwhile nor a retry";
    EXPECT_FALSE(queue.isRetryPending(name));
}

} // namespace
} // namespace wendaro
