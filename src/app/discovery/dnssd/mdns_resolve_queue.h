#pragma once

#include "core/async/lifetime_guard.h"
#include "discovery/dnssd/dnssd_service.h"

#include <chrono>
#include <functional>
#include <memory>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

namespace wendaro {

// The resolves of one browse: one at a time per service name. A service found again while
// its resolve runs (it moved, or came up on another interface) is resolved once more when
// that one ends, however often it was found meanwhile; a resolve that failed is tried again
// after 1 s, 2 s and 4 s (the base delay doubled each time). Losing the service, or the end
// of the browse, forgets it and ends its retries.
class MdnsResolveQueue {
public:
    static constexpr int kMaxRetries = 3;

    // Resolves and handles one sighting of the service; false when the resolve failed (the
    // step has logged why).
    using Step = std::function<QCoro::Task<bool>(DnsSdService service)>;

    explicit MdnsResolveQueue(std::chrono::milliseconds retryBaseDelay)
        : m_retryBaseDelay(retryBaseDelay)
    {
    }
    ~MdnsResolveQueue() { m_lifetime.end(); }

    void found(const DnsSdService& service, Step step);
    void lost(const QString& name) { m_entries.remove(name); }
    void clear() { m_entries.clear(); }

    bool isResolving(const QString& name) const;
    bool isRetryPending(const QString& name) const;

private:
    struct Entry;
    QCoro::Task<void> run(QString name, std::shared_ptr<Entry> entry);
    void scheduleRetry(const QString& name, const std::shared_ptr<Entry>& entry);
    bool isCurrent(const QString& name, const std::shared_ptr<Entry>& entry) const;

    std::chrono::milliseconds m_retryBaseDelay;
    QHash<QString, std::shared_ptr<Entry>> m_entries;
    Lifetime m_lifetime;
};

} // namespace wendaro
