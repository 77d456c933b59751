#pragma once

#include "core/persistence/persistence_service.h"
#include "core/records/recent_file_entry.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace wendaro {

// The recent-files history, newest first: one text per entry, each {"version":1,"entry":{…}}.
inline constexpr char kHistoryKey[] = "history";

// The stored entries in their order. An element is read from its "entry" member when it is
// the version-1 wrapper, else as a bare entry object; one that does not decode is skipped.
QList<RecentFileEntry> readHistory(const PersistenceService& persistence);

// What becomes of the stored elements that this version cannot read (a newer version's
// action, a wrapper of another version): kept after the entries, or dropped with the rest
// when the whole history is cleared.
enum class StoredElements { kept, dropped };

// Replaces the whole stored list. An entry read from an element that holds more than this
// version writes (members or names it does not know, the bare form) is written back as that
// element while unchanged, and over it once changed.
QCoro::Task<void> writeHistory(PersistenceService& persistence, QList<RecentFileEntry> entries,
    StoredElements unreadable = StoredElements::kept);

// Compact JSON, members "version" then "entry".
QString serializeRecentEntry(const RecentFileEntry& entry);

} // namespace wendaro
