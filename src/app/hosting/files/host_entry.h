#pragma once

#include "hosting/files/entry_status.h"
#include "hosting/files/host_folder.h"

#include <QString>

namespace wendaro {

// The kinds of entry a resolution accepts; links and other entity types never match.
enum class ExpectedKind { file, directory, fileOrDirectory };

// An existing file or folder inside a shared root, held through the open folder that
// contains it so that later calls on it stay inside the root.
struct HostEntry {
    HostFolder parent; // the folder holding the entry; the root folder for the root itself
    QString name; // empty for the root folder itself
    QString path; // full path
    EntryStatus status;

    bool isRootFolder() const { return name.isEmpty(); }
    bool isFolder() const { return status.type == EntryType::directory; }
    HostFolder openAsFolder() const { return isRootFolder() ? parent : parent.openChild(name); }
};

} // namespace wendaro
