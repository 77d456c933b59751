#pragma once

#include "core/records/files_api/file_entry_dto.h"

#include <QList>
#include <QString>

namespace wendaro {

// In the order the sort menu offers them.
enum class BrowserSortField { name, modified, size, type };

// The entries whose name holds the filter (trimmed, any case), folders first, then by the
// field; equal values fall back to the name, and descending turns both round.
QList<FileEntryDto> filterAndSortEntries(
    const QList<FileEntryDto>& entries, const QString& filterText, BrowserSortField field, bool ascending);

} // namespace wendaro
