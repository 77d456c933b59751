#include "hosting/http/rate_limiter.h"

#include <gtest/gtest.h>

using namespace wendaro;
using namespace std::chrono_literals;

namespace {

struct TestClock {
    std::chrono::microseconds now { 1'000'000'000 };
    RateLimiter::Clock clock()
    {
        return [this] { return now; };
    }
};

int acquireAll(RateLimiter& limiter, const QString& key, int attempts)
{
    int granted = 0;
    for (int i = 0; i < attempts; ++i) {
        granted += limiter.tryAcquire(key) ? 1 : 0;
    }
    return granted;
}

} // namespace

TEST(RateLimiter, EveryLimiterGrantsItsCapacityAtOnceThenRefuses)
{
    for (const int capacity :
        { kReadsRateLimit, kDownloadsRateLimit, kWritesRateLimit, kInfoRateLimit, kPairRateLimit }) {
        TestClock time;
        RateLimiter limiter(capacity, 60s, time.clock());
        EXPECT_EQ(acquireAll(limiter, QStringLiteral("10.0.0.2"), capacity + 5), capacity) << capacity;
        EXPECT_TRUE(limiter.tryAcquire(QStringLiteral("10.0.0.3"))) << "keys have buckets of their own";
    }
}

TEST(RateLimiter, EarnedFractionsAddUpUntilAWholeToken)
{
    TestClock time;
    RateLimiter limiter(kReadsRateLimit, 60s, time.clock());
    const QString key = QStringLiteral("10.0.0.2");
    ASSERT_EQ(acquireAll(limiter, key, 120), 120);
    EXPECT_FALSE(limiter.tryAcquire(key));

    time.now += 400ms; // 0.8 of a token
    EXPECT_FALSE(limiter.tryAcquire(key));
    time.now += 100ms; // the 0.8 is still counted: 1.0 since the last refill
    EXPECT_TRUE(limiter.tryAcquire(key));
    EXPECT_FALSE(limiter.tryAcquire(key));

    time.now += 500ms;
    EXPECT_TRUE(limiter.tryAcquire(key));
}

TEST(RateLimiter, RefusalsTakeNothingAndRefillStopsAtCapacity)
{
    TestClock time;
    RateLimiter limiter(10, 60s, time.clock());
    const QString key = QStringLiteral("10.0.0.2");
    ASSERT_EQ(acquireAll(limiter, key, 10), 10);
    EXPECT_EQ(acquireAll(limiter, key, 50), 0);
    time.now += 6s; // one token for a capacity of 10 a minute
    EXPECT_EQ(acquireAll(limiter, key, 5), 1);

    time.now += 119s; // long enough to refill far beyond capacity, short of the idle limit
    EXPECT_EQ(acquireAll(limiter, key, 20), 10);
}

TEST(RateLimiter, IdleBucketsAreDroppedAndStartFull)
{
    TestClock time;
    RateLimiter limiter(60, 60s, time.clock());
    ASSERT_EQ(acquireAll(limiter, QStringLiteral("a"), 60), 60);
    time.now += 100s;
    ASSERT_TRUE(limiter.tryAcquire(QStringLiteral("b")));
    EXPECT_EQ(limiter.bucketCount(), 2);
    time.now += 21s; // "a" idle for 121 s, "b" for 21 s
    ASSERT_TRUE(limiter.tryAcquire(QStringLiteral("b")));
    EXPECT_EQ(limiter.bucketCount(), 1);
    EXPECT_EQ(acquireAll(limiter, QStringLiteral("a"), 100), 60);
}

TEST(RateLimiter, BucketsExpireByTheirLastRefillNotByWhenTheyWereMade)
{
    TestClock time;
    RateLimiter limiter(60, 60s, time.clock());
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(limiter.tryAcquire(QString::number(i)));
    }
    time.now += 60s;
    // Refilled now: "7" and "500" move behind the others in the expiry order.
    ASSERT_TRUE(limiter.tryAcquire(QStringLiteral("7")));
    ASSERT_TRUE(limiter.tryAcquire(QStringLiteral("500")));
    time.now += 61s; // the rest idle for 121 s, these two for 61 s
    ASSERT_TRUE(limiter.tryAcquire(QStringLiteral("new")));
    EXPECT_EQ(limiter.bucketCount(), 3);
    time.now += 60s;
    ASSERT_TRUE(limiter.tryAcquire(QStringLiteral("new")));
    EXPECT_EQ(limiter.bucketCount(), 1);
    // A returning key starts again with a full bucket.
    EXPECT_EQ(acquireAll(limiter, QStringLiteral("7"), 100), 60);
}
