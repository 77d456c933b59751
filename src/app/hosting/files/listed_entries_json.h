#pragma once

#include "hosting/files/listed_entries.h"

#include <QByteArray>
#include <vector>

namespace wendaro {

// The JSON text of a listing of the entries at those indexes, in that order, inside the folder
// of that relative path: byte for byte what fileListJsonText gives for the same entries made
// into FileEntryDto, written straight from the names' bytes.
QByteArray listedEntriesJson(const ListedEntries& entries, const std::vector<qsizetype>& order,
    const QString& rootId, const QString& parentPath, bool truncated);

} // namespace wendaro
