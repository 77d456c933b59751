#pragma once

#include "core/records/files_api/file_entry_dto.h"

#include <QString>

namespace wendaro {

// The identity of a browsed entry: its root id and relative path, joined by U+0000, which
// neither can hold.
inline QString entryKey(const QString& rootId, const QString& relativePath)
{
    return rootId + QChar(u'\0') + relativePath;
}

inline QString entryKey(const FileEntryDto& entry)
{
    return entryKey(entry.rootId, entry.relativePath);
}

} // namespace wendaro
