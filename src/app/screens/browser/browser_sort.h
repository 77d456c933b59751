#pragma once

#include "core/records/files_api/file_entry_dto.h"

#include <QList>
#include <QString>

namespace wendaro {

// In the order the sort menu offers them.
enum class BrowserSortField { name, modified, size, type };

// The filter as names are matched with it: trimmed, in lower case.
QString normalizedBrowserFilter(const QString& filterText);

// Whether the entry's name in lower case holds the normalized filter (an empty one holds all).
bool nameMatchesBrowserFilter(const QString& lowerName, const QString& normalizedFilter);

// Whether `a` goes before `b`: folders first, then by the field; equal values fall back to
// the name (given in lower case), and descending turns both round.
bool entrySortsBefore(const FileEntryDto& a, const QString& lowerNameA, const FileEntryDto& b,
    const QString& lowerNameB, BrowserSortField field, bool ascending);

// The entries whose name holds the filter (trimmed, any case), in the order above.
QList<FileEntryDto> filterAndSortEntries(
    const QList<FileEntryDto>& entries, const QString& filterText, BrowserSortField field, bool ascending);

} // namespace wendaro
