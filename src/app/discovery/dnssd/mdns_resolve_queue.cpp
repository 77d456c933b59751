/*
 * Keeps one entry per service name and drives its resolves as coroutines. found() stores the
 * newest sighting and either starts run() or, while one is under way, only marks the entry for
 * another round. run() repeats the step until no newer sighting is waiting and then leaves a
 * failure to scheduleRetry(), whose timer calls run() again. Removing an entry from the map is
 * what cancels it: a run that wakes up later notices that it is no longer current.
 */
#include "discovery/dnssd/mdns_resolve_queue.h"

#include <QTimer>

namespace wendaro {

namespace {

// The timer may be the one whose timeout is being handled.
void dropTimer(std::unique_ptr<QTimer>& timer)
{
    if (timer) {
        timer->stop();
        timer.release()->deleteLater();
    }
}

} // namespace

// Shared between the map and the running coroutine, so an entry removed by lost() or clear() lives
// on until its run has ended.
struct MdnsResolveQueue::Entry {
    DnsSdService latest;
    Step step;
    bool running = false;
    bool foundAgain = false;
    int failures = 0;
    std::unique_ptr<QTimer> retry;

    ~Entry() { dropTimer(retry); }
};

void MdnsResolveQueue::found(const DnsSdService& service, Step step)
{
    // Creates an empty slot for a new name, which the next lines fill.
    std::shared_ptr<Entry>& entry = m_entries[service.name];
    if (!entry) {
        entry = std::make_shared<Entry>();
    }
    entry->latest = service;
    entry->step = std::move(step);
    if (entry->running) {
        entry->foundAgain = true;
        return;
    }
    // Found anew: whatever failed before, this sighting is resolved now.
    dropTimer(entry->retry);
    entry->failures = 0;
    run(service.name, entry);
}

bool MdnsResolveQueue::isResolving(const QString& name) const
{
    const std::shared_ptr<Entry> entry = m_entries.value(name);
    return entry && entry->running;
}

bool MdnsResolveQueue::isRetryPending(const QString& name) const
{
    const std::shared_ptr<Entry> entry = m_entries.value(name);
    // A timer that has fired stays in the entry, so its existence alone does not mean that a retry
    // is due.
    return entry && entry->retry && entry->retry->isActive();
}

bool MdnsResolveQueue::isCurrent(const QString& name, const std::shared_ptr<Entry>& entry) const
{
    // Compares identity, not the name: after lost() and a new found() the name maps to another
    // entry, and the old run must not act for it.
    return m_entries.value(name) == entry;
}

QCoro::Task<void> MdnsResolveQueue::run(QString name, std::shared_ptr<Entry> entry)
{
    const LifetimeGuard alive = m_lifetime.guard();
    entry->running = true;
    bool resolved = true;
    do {
        // Reset before the step starts, so that only sightings arriving during this round ask for
        // another.
        entry->foundAgain = false;
        // A copy: the step's closure must outlive the coroutine it starts, also when a
        // newer sighting replaces the entry's step meanwhile.
        const Step step = entry->step;
        QCoro::Task<bool> resolving = step(entry->latest);
        resolved = co_await std::move(resolving);
        // The queue may have been destroyed during the wait; neither its map nor its members may
        // be touched then.
        if (!alive) {
            co_return;
        }
        if (resolved) {
            entry->failures = 0;
        }
    } while (entry->foundAgain && isCurrent(name, entry));
    entry->running = false;
    // Only the outcome of the last round counts, and a service lost meanwhile gets no retry.
    if (!resolved && isCurrent(name, entry)) {
        scheduleRetry(name, entry);
    }
}

void MdnsResolveQueue::scheduleRetry(const QString& name, const std::shared_ptr<Entry>& entry)
{
    if (entry->failures >= kMaxRetries) {
        return;
    }
    // The n-th failure in a row, counted from 0, waits for base * 2^n: with a base of 1 s that is
    // 1 s, 2 s and 4 s. A fourth failure is given up above.
    const int n = entry->failures++;
    dropTimer(entry->retry);
    entry->retry = std::make_unique<QTimer>();
    entry->retry->setSingleShot(true);
    // A coarse timer may fire up to 5 % early.
    entry->retry->setTimerType(Qt::PreciseTimer);
    QObject::connect(entry->retry.get(), &QTimer::timeout, entry->retry.get(),
        [this, name, weak = std::weak_ptr<Entry>(entry)] {
            // Held weakly because the entry owns the timer and with it this closure; a strong
            // pointer would keep both alive forever.
            const std::shared_ptr<Entry> due = weak.lock();
            if (due && isCurrent(name, due) && !due->running) {
                run(name, due);
            }
        });
    entry->retry->start(m_retryBaseDelay * (1 << n));
}

} // namespace wendaro
