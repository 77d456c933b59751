#pragma once

#include "core/async/state_change_queue.h"
#include "core/persistence/persistence_service.h"
#include "core/providers/notifier.h"
#include "core/providers/provider_container.h"
#include "core/records/recent_file_entry.h"

#include <functional>
#include <memory>
#include <QCoro/QCoroTask>
#include <QList>

namespace wendaro {

// The history keeps at least this many and at most that many entries, whatever historyDepth says.
inline constexpr qint64 kMinHistoryDepth = 10;
inline constexpr qint64 kMaxHistoryDepth = 1000;

// Whether the added entry repeats the newest one and is merged into it: same action,
// direction, peer fingerprint (two absent ones are equal), root, folder flag and path.
bool isSameRecentActivity(const RecentFileEntry& newest, const RecentFileEntry& added);

// The recent-files history, newest first. Its first state is what "history" held when the
// provider was first read; the preference is not read again. Every change (add, remove,
// clear) runs on one chain, one at a time in call order, each on the list the previous one
// left; each stores the new list first and replaces the state only when the store succeeded.
// A failed change reaches its caller and does not hold up later ones. After a reset of the
// preferences the list is kept in memory for the rest of the run.
class RecentFilesNotifier : public Notifier<QList<RecentFileEntry>> {
public:
    // Reads the settings (saveHistory, historyDepth) from the container at every addition.
    explicit RecentFilesNotifier(ProviderContainer& container);

    // Records the entry (merged into the newest when it repeats it) and keeps at most
    // clamp(historyDepth, 10, 1000) entries; does nothing while saveHistory is off.
    QCoro::Task<void> addRecentEntry(RecentFileEntry entry);
    // Drops every entry the predicate holds for; works whatever saveHistory says.
    QCoro::Task<void> removeHistoryWhere(std::function<bool(const RecentFileEntry&)> predicate);
    // Stores an empty list (the key stays), without what a newer version recorded either.
    QCoro::Task<void> clearHistoryAll();

private:
    ProviderContainer& m_container;
    std::shared_ptr<PersistenceService> m_persistence;
    StateChangeQueue<QList<RecentFileEntry>> m_changes;
};

inline const Provider<RecentFilesNotifier> recentFilesProvider { "recentFilesProvider",
    [](ProviderContainer& container) { return std::make_shared<RecentFilesNotifier>(container); } };

// Whether an entry belongs to what the Recent tab's clear action selected: this device's own
// entries when isLocal is set, else those of the paired device with that fingerprint.
bool historyEntryMatchesDevice(
    const RecentFileEntry& entry, bool isLocal, const std::optional<QString>& fingerprint);

} // namespace wendaro
