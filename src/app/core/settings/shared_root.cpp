/*
 * Finds a shared root's name by scanning the list; the first matching id wins.
 */
#include "core/settings/shared_root.h"

namespace wendaro {

QString rootDisplayName(const QList<SharedRoot>& roots, const QString& rootId)
{
    for (const SharedRoot& root : roots) {
        if (root.id == rootId) {
            return root.displayName;
        }
    }
    return QStringLiteral("Shared folder");
}

} // namespace wendaro
