#include "core/records/files_api/file_entry_dto.h"

#include <QRegularExpression>

namespace wendaro {

QString normalizeFileExtension(const QString& extension)
{
    static const QRegularExpression usable(QStringLiteral("^[a-z0-9]{1,4}$"));
    const QString candidate = extension.trimmed().toLower();
    return usable.match(candidate).hasMatch() ? candidate : QString();
}

FileEntryDto::FileEntryDto(QString rootId, QString relativePath, QString name, FileEntryKind kind,
    const QString& extension, std::optional<qint64> sizeBytes, std::optional<qint64> modifiedMs,
    std::optional<QString> mimeType)
    : rootId(std::move(rootId))
    , relativePath(std::move(relativePath))
    , name(std::move(name))
    , kind(kind)
    , extension(normalizeFileExtension(extension))
    , sizeBytes(sizeBytes)
    , modifiedMs(modifiedMs)
    , mimeType(std::move(mimeType))
{
}

} // namespace wendaro
