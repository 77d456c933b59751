#include "transfers/history/recent_files_notifier.h"

#include "core/settings/settings_notifier.h"
#include "transfers/history/recent_files_storage.h"

#include <algorithm>
#include <QPointer>

namespace wendaro {

bool isSameRecentActivity(const RecentFileEntry& newest, const RecentFileEntry& added)
{
    return newest.action == added.action && newest.direction == added.direction
        && newest.peerFingerprint == added.peerFingerprint && newest.rootId == added.rootId
        && newest.isFolder == added.isFolder && newest.relativePath == added.relativePath;
}

bool historyEntryMatchesDevice(
    const RecentFileEntry& entry, bool isLocal, const std::optional<QString>& fingerprint)
{
    if (isLocal) {
        return entry.direction == RecentFileDirection::local;
    }
    return entry.peerFingerprint == fingerprint;
}

namespace {

// Kept out of the coroutines: GCC 12 mishandles the temporaries of such expressions there.
QList<RecentFileEntry> withAddedEntry(
    const QList<RecentFileEntry>& current, const RecentFileEntry& entry, qint64 limit)
{
    QList<RecentFileEntry> next;
    if (!current.isEmpty() && isSameRecentActivity(current.first(), entry)) {
        const RecentFileEntry& newest = current.first();
        std::optional<QString> localPath = entry.localPath ? entry.localPath : newest.localPath;
        next.append(newest.with(&RecentFileEntry::timestamp, entry.timestamp)
                        .with(&RecentFileEntry::count, newest.count + entry.count)
                        .with(&RecentFileEntry::localPath, std::move(localPath)));
        next.append(current.mid(1, limit - 1));
    } else {
        next.append(entry);
        next.append(current.mid(0, limit - 1));
    }
    return next;
}

} // namespace

RecentFilesNotifier::RecentFilesNotifier(ProviderContainer& container)
    : Notifier<QList<RecentFileEntry>>(readHistory(container.read(persistenceProvider)))
    , m_container(container)
    , m_persistence(container.share(persistenceProvider))
{
}

QCoro::Task<void> RecentFilesNotifier::store(QList<RecentFileEntry> entries)
{
    // The write finishes on a worker, and a queued update runs later: the notifier may be
    // gone by then.
    const QPointer<RecentFilesNotifier> self(this);
    co_await writeHistory(*m_persistence, entries);
    if (self) {
        setState(std::move(entries));
    }
}

QCoro::Task<void> RecentFilesNotifier::addRecentEntry(RecentFileEntry entry)
{
    if (!m_container.read(settingsProvider).state().saveHistory) {
        co_return;
    }
    // Every closure is named before it is awaited: GCC 12 destroys a closure temporary of a
    // co_await expression twice.
    auto update = [this, self = QPointer(this), entry]() -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        // Read when the update runs, like the list it changes.
        const qint64 limit = std::clamp(
            m_container.read(settingsProvider).state().historyDepth, kMinHistoryDepth, kMaxHistoryDepth);
        QList<RecentFileEntry> next = withAddedEntry(state(), entry, limit);
        co_await store(std::move(next));
    };
    co_await enqueueHistoryUpdate(std::move(update));
}

QCoro::Task<void> RecentFilesNotifier::removeHistoryWhere(
    std::function<bool(const RecentFileEntry&)> predicate)
{
    auto update = [this, self = QPointer(this), predicate = std::move(predicate)]() -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        QList<RecentFileEntry> next = state();
        next.removeIf(predicate);
        co_await store(std::move(next));
    };
    co_await enqueueHistoryUpdate(std::move(update));
}

QCoro::Task<void> RecentFilesNotifier::clearHistoryAll()
{
    auto update = [this, self = QPointer(this)]() -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        QList<RecentFileEntry> empty;
        co_await store(std::move(empty));
    };
    co_await enqueueHistoryUpdate(std::move(update));
}

} // namespace wendaro
