#pragma once

#include "core/enums/recent_file_action.h"
#include "core/records/recent_file_entry.h"

#include <QString>

namespace wendaro {

// The entry's parent folder below its root, "/"-separated; empty when it lies in the root.
QString recentEntryParentFolder(const RecentFileEntry& entry);
// The folder a row names: the root, then the parent folder with the peer's own separator
// (a backslash for what was sent to a Windows computer).
QString recentEntryFolderPath(const RecentFileEntry& entry);
// A name for the device bar and the rows: at most 32 characters.
QString shortenPeerName(const QString& name);
QString recentActionLabel(RecentFileAction action);
// The icon-font code point of the action: download, save, upload, new folder, rename, delete,
// delete forever and open in the system's Material Icons font (open turns round in right to
// left text).
int recentActionIcon(RecentFileAction action);

} // namespace wendaro
