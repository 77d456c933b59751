/*
 * Keeps the recent-files list in memory and in the preferences, and decides what an addition does
 * to it. A call becomes a closure from the latest list to the next one, and m_changes runs it and
 * stores the result through writeHistory. The closures work on the list they are given, not on the
 * state at the time of the call, so queued changes build on each other.
 */
#include "transfers/history/recent_files_notifier.h"

#include "core/persistence/kept_until_restart.h"
#include "core/settings/settings_notifier.h"
#include "transfers/history/recent_files_storage.h"

#include <algorithm>

namespace wendaro {

// Size, MIME type and local path are not compared: saving the same remote file to two places in a
// row counts as one repeated activity.
bool isSameRecentActivity(const RecentFileEntry& newest, const RecentFileEntry& added)
{
    return newest.action == added.action && newest.direction == added.direction
        && newest.peerFingerprint == added.peerFingerprint && newest.rootId == added.rootId
        && newest.isFolder == added.isFolder && newest.relativePath == added.relativePath;
}

bool historyEntryMatchesDevice(
    const RecentFileEntry& entry, bool isLocal, const std::optional<QString>& fingerprint)
{
    // Local entries carry no fingerprint, so the direction decides for them and the fingerprint
    // argument is ignored.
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
    // Only the newest entry is compared. Activities A, B, A stay three entries, while A, A becomes
    // one with count 2.
    if (!current.isEmpty() && isSameRecentActivity(current.first(), entry)) {
        const RecentFileEntry& newest = current.first();
        // A repeat without a local path must not erase the path an earlier one recorded.
        std::optional<QString> localPath = entry.localPath ? entry.localPath : newest.localPath;
        next.append(newest.with(&RecentFileEntry::timestamp, entry.timestamp)
                        .with(&RecentFileEntry::count, newest.count + entry.count)
                        .with(&RecentFileEntry::localPath, std::move(localPath)));
        // The merged entry takes one place, so with a limit of 10 at most 9 older ones follow. The
        // old first entry is skipped because the merged one replaces it. A lowered limit takes
        // effect here, at the next addition.
        next.append(current.mid(1, limit - 1));
    } else {
        next.append(entry);
        next.append(current.mid(0, limit - 1));
    }
    return next;
}

} // namespace

// The closure given to m_changes copies m_persistence, so that member must stay declared before
// m_changes. The first list is read in the base initializer, before any member exists, and
// therefore goes through the container.
RecentFilesNotifier::RecentFilesNotifier(ProviderContainer& container)
    : Notifier<QList<RecentFileEntry>>(readHistory(container.read(persistenceProvider)))
    , m_container(container)
    , m_persistence(container.share(persistenceProvider))
    , m_changes(
          *this,
          [persistence = m_persistence](const QList<RecentFileEntry>&, const QList<RecentFileEntry>& next) {
              return writeHistory(*persistence, next);
          },
          keptUntilRestart)
{
}

QCoro::Task<void> RecentFilesNotifier::addRecentEntry(RecentFileEntry entry)
{
    // Checked at the call, before anything is queued; the depth is read later, when the change
    // runs.
    if (!m_container.read(settingsProvider).state().saveHistory) {
        co_return;
    }
    // Every closure is named before it is awaited: GCC 12 destroys a closure temporary of a
    // co_await expression twice.
    auto add = [this, entry](const QList<RecentFileEntry>& latest) -> std::optional<QList<RecentFileEntry>> {
        // Read when the change runs, like the list it changes.
        const qint64 limit = std::clamp(
            m_container.read(settingsProvider).state().historyDepth, kMinHistoryDepth, kMaxHistoryDepth);
        return withAddedEntry(latest, entry, limit);
    };
    auto adding = m_changes.apply(std::move(add));
    co_await adding;
}

QCoro::Task<void> RecentFilesNotifier::removeHistoryWhere(
    std::function<bool(const RecentFileEntry&)> predicate)
{
    auto remove = [predicate = std::move(predicate)](
                      QList<RecentFileEntry> latest) -> std::optional<QList<RecentFileEntry>> {
        // The list was taken by value, so the removal works on a copy and the visible state stays
        // as it was until the store has succeeded.
        latest.removeIf(predicate);
        return latest;
    };
    auto removing = m_changes.apply(std::move(remove));
    co_await removing;
}

QCoro::Task<void> RecentFilesNotifier::clearHistoryAll()
{
    auto clear = [](const QList<RecentFileEntry>&) { return std::optional(QList<RecentFileEntry>()); };
    // The person asked for no history at all: what a newer version recorded goes too.
    auto writeNone
        = [persistence = m_persistence](const QList<RecentFileEntry>&, const QList<RecentFileEntry>&) {
              return writeHistory(*persistence, {}, StoredElements::dropped);
          };
    // The second argument replaces, for this change alone, the writer set in the constructor,
    // which would keep the unreadable elements.
    auto clearing = m_changes.apply(std::move(clear), std::move(writeNone));
    co_await clearing;
}

} // namespace wendaro
