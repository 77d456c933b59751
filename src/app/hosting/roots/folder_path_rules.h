#pragma once

#include "core/settings/shared_root.h"

#include <QString>

namespace wendaro {

// The path by this platform's rules: redundant separators and "." components removed, ".."
// components resolved where possible, no trailing separator (the file system root keeps its
// one). Nothing is asked of the file system.
QString normalizeFolderPath(const QString& path);

// Whether the root's localPath names the same folder as the path by those rules.
bool rootHasPath(const SharedRoot& root, const QString& path);

// The last component of a normalised folder path ("/" for the file system root itself).
QString folderDisplayName(const QString& normalizedPath);

} // namespace wendaro
