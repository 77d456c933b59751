/*
 * Meters requests by key with token buckets that are topped up from the elapsed time when the key
 * next asks, so no timer runs. Each request first drops the buckets left without a refill too
 * long, then tops up and charges its own. The hash and the refill-ordered list hold the same keys.
 */
#include "hosting/http/rate_limiter.h"

#include "core/clock/steady_now.h"

#include <algorithm>

namespace wendaro {

namespace {
constexpr std::chrono::microseconds kIdleBucketLifetime = std::chrono::seconds(120);
} // namespace

RateLimiter::RateLimiter(int capacity, std::chrono::microseconds period, Clock clock)
    : m_capacity(capacity)
    , m_period(period)
    , m_clock(clock ? std::move(clock) : Clock(steadyNow))
{
}

bool RateLimiter::tryAcquire(const QString& key)
{
    const std::chrono::microseconds now = m_clock();
    // Done before the lookup, since it may erase this key's own bucket.
    expireIdleBuckets(now);
    auto found = m_buckets.find(key);
    if (found == m_buckets.end()) {
        found = m_buckets.insert(key, Bucket { m_capacity, now, m_byRefill.insert(m_byRefill.end(), key) });
    } else {
        // Whole tokens only; while less than one has been earned the bucket keeps its
        // refill time, so the elapsed time adds up across requests.
        const qint64 added = qint64(m_capacity) * (now - found->lastRefill).count() / m_period.count();
        // With capacity 120 and 60 s, 0.4 s earns 0.8, cut to 0; at 0.5 s one token is added.
        if (added >= 1) {
            found->tokens = std::clamp<qint64>(found->tokens + added, 0, m_capacity);
            found->lastRefill = now;
            // Splicing keeps the stored iterator valid.
            m_byRefill.splice(m_byRefill.end(), m_byRefill, found->byRefill);
        }
    }
    if (found->tokens < 1) {
        return false;
    }
    --found->tokens;
    return true;
}

void RateLimiter::expireIdleBuckets(std::chrono::microseconds now)
{
    while (!m_byRefill.empty()) {
        const auto oldest = m_buckets.find(m_byRefill.front());
        if (now - oldest->lastRefill <= kIdleBucketLifetime) {
            return;
        }
        m_buckets.erase(oldest);
        m_byRefill.pop_front();
    }
}

} // namespace wendaro
