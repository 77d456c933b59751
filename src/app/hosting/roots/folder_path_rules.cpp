/*
 * Compares and names folders by the text of their paths alone.
 */
#include "hosting/roots/folder_path_rules.h"

#include <QDir>
#include <QFileInfo>

namespace wendaro {

QString normalizeFolderPath(const QString& path)
{
    if (path.isEmpty()) {
        return path;
    }
    return QDir::cleanPath(path);
}

bool rootHasPath(const SharedRoot& root, const QString& path)
{
    // With both sides normalised, "/srv/a/" equals "/srv/./a"; letter case counts, and a link
    // differs from its target.
    return normalizeFolderPath(root.localPath) == normalizeFolderPath(path);
}

QString folderDisplayName(const QString& normalizedPath)
{
    const QString name = QFileInfo(normalizedPath).fileName();
    return name.isEmpty() ? normalizedPath : name;
}

} // namespace wendaro
