#pragma once

#include "core/records/files_api/file_entry_dto.h"
#include "core/settings/shared_root.h"
#include "hosting/files/entry_status.h"
#include "hosting/files/host_folder.h"

#include <optional>
#include <QSet>
#include <QString>

namespace wendaro {

// The record of an entry named `name` in the folder at parentPath of a root. Both are taken
// as they are: the path rules guard what peers send, and a walk reports the names it finds
// on disk, backslashes and drive-like names included.
FileEntryDto fileEntryDtoFromStatus(
    const QString& rootId, const QString& parentPath, const QString& name, const EntryStatus& status);

// The record of the file or folder `name` inside `folder` (a link or anything else throws
// "entry-unavailable"). Used after an entry was created, renamed or uploaded.
FileEntryDto entryDtoFor(
    const SharedRoot& root, const QString& parentPath, const HostFolder& folder, const QString& name);

// The skip rules of listings and walks: the status of an entry to report, or nothing for
// one of the receiver's own files, a hidden entry (hidden files not shown), a link, an
// entity that is neither file nor folder, or one that vanished or cannot be read.
std::optional<EntryStatus> listedEntryStatus(
    const HostFolder& folder, const QString& name, const QSet<QString>& hiddenNames, bool showHiddenFiles);

} // namespace wendaro
