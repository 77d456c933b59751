/*
 * Maps a file name to a MIME type by its extension alone, without opening or needing the file.
 */
#include "transfers/uploads/upload_mime_type.h"

#include <QMimeDatabase>

namespace wendaro {

std::optional<QString> mimeTypeForFileName(const QString& name)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type.name();
}

} // namespace wendaro
