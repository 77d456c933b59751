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

// Replaces the whole stored list.
QCoro::Task<void> writeHistory(PersistenceService& persistence, QList<RecentFileEntry> entries);

// Compact JSON, members "version" then "entry".
QString serializeRecentEntry(const RecentFileEntry& entry);

} // namespace wendaro
