#pragma once

#include "hosting/files/file_system_error.h"
#include "hosting/files/host_file_system.h"
#include "hosting/files/host_folder.h"

namespace wendaro {

// Throws FileSystemError for an errno answered by a HostFileSystem call.
void throwIfFailed(int error, const QString& message, const QString& path);

// Deletes a folder with everything below it, through descriptors, never following a link
// (a link inside is removed itself).
void removeFolderTree(HostFileSystem& fileSystem, const HostFolder& parent, const QString& name);

} // namespace wendaro
