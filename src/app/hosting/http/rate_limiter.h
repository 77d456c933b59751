#pragma once

#include <chrono>
#include <functional>
#include <list>
#include <QHash>
#include <QString>

namespace wendaro {

// Requests a minute per remote address of the server's limiters.
inline constexpr int kReadsRateLimit = 120; // GET list, tree
inline constexpr int kDownloadsRateLimit = 600; // GET content
inline constexpr int kWritesRateLimit = 120; // folder/create, entry/rename, entry/delete, upload/prepare
inline constexpr int kInfoRateLimit = 60; // GET info
inline constexpr int kPairRateLimit = 10; // POST pair

// A token bucket per key (the remote address): a new key may make `capacity` requests at
// once, then one per period / capacity on average; a key idle for more than 120 s starts
// again with a full bucket.
class RateLimiter {
public:
    // A monotonic clock; tests give their own.
    using Clock = std::function<std::chrono::microseconds()>;

    explicit RateLimiter(
        int capacity, std::chrono::microseconds period = std::chrono::seconds(60), Clock clock = {});

    // Takes a token for the key; false (and the bucket unchanged) when none is left.
    bool tryAcquire(const QString& key);

    int capacity() const { return m_capacity; }
    // Keys that have a bucket (for tests of the housekeeping).
    qsizetype bucketCount() const { return m_buckets.size(); }

private:
    struct Bucket {
        qint64 tokens = 0;
        std::chrono::microseconds lastRefill { 0 };
        std::list<QString>::iterator byRefill;
    };

    void expireIdleBuckets(std::chrono::microseconds now);

    int m_capacity;
    std::chrono::microseconds m_period;
    Clock m_clock;
    QHash<QString, Bucket> m_buckets;
    // The keys from the oldest refill to the newest: the idle buckets are always at the
    // front, so each request expires them without looking at the others.
    std::list<QString> m_byRefill;
};

} // namespace wendaro
