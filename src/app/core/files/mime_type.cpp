#include "core/files/mime_type.h"

#include <QMimeDatabase>

namespace wendaro {

std::optional<QString> mimeTypeForFileName(const QString& name)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type.name();
}

} // namespace wendaro
