#pragma once

#include "core/records/files_api/file_entry_dto.h"
#include "transfers/downloads/download_task.h"

#include <optional>
#include <QList>
#include <QString>

namespace wendaro {

// The items of one entry's menu, in the order they are shown.
enum class EntryMenuItem { retry, download, open, save, share, rename, delete_ };

struct EntryMenuContext {
    bool remote = false;
    // Inside a root with write rights.
    bool writePossible = false;
    bool canShare = false;
    // The entry's download of the same version, when there is one; a completed download
    // whose copy has gone counts as none.
    std::optional<DownloadStatus> download;
};

// Empty when nothing applies: the view then shows no menu. A download in progress shows
// its cancel button instead of the menu, so it offers no download, retry or open.
QList<EntryMenuItem> entryMenuItems(const FileEntryDto& entry, const EntryMenuContext& context);

// The names the views pass back ("download", "retry", "open", "save", "share", "rename",
// "delete").
QString entryMenuItemName(EntryMenuItem item);
std::optional<EntryMenuItem> entryMenuItemFromName(const QString& name);
QString entryMenuItemLabel(EntryMenuItem item);
// A code point of the icon font.
int entryMenuItemIcon(EntryMenuItem item);

} // namespace wendaro
