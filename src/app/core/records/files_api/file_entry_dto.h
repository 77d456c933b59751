#pragma once

#include "core/enums/file_entry_kind.h"
#include "core/records/record.h"

#include <QLatin1StringView>

namespace wendaro {

// One to four ASCII lower-case letters or digits after trimming and lower-casing; anything
// else becomes the empty text. The extension is given without its leading full stop.
QString normalizeFileExtension(const QString& extension);
// The same for a Latin-1 text, written to `out` (room for four characters): how many
// characters the normal form has, or -1 when the text holds characters beyond ASCII, which
// only normalizeFileExtension maps.
qsizetype normalizeAsciiFileExtension(QLatin1StringView extension, char* out);

// One file or folder inside a shared root. Paths are relative to the root, "/" between
// segments, no leading "/"; times are milliseconds since the epoch.
struct FileEntryDto {
    WENDARO_RECORD(FileEntryDto)

    FileEntryDto() = default;
    // Every entry, built anywhere, goes through here or through decoding, both of which
    // normalise the extension.
    FileEntryDto(QString rootId, QString relativePath, QString name, FileEntryKind kind,
        const QString& extension, std::optional<qint64> sizeBytes = std::nullopt,
        std::optional<qint64> modifiedMs = std::nullopt, std::optional<QString> mimeType = std::nullopt);

    QString rootId;
    QString relativePath;
    QString name; // the last path segment
    FileEntryKind kind = FileEntryKind::file;
    QString extension; // normalised; empty for folders
    std::optional<qint64> sizeBytes; // none for folders
    std::optional<qint64> modifiedMs;
    std::optional<QString> mimeType; // none for folders

    void normalize() { extension = normalizeFileExtension(extension); }

    static auto fields()
    {
        return std::tuple { field("rootId", &FileEntryDto::rootId),
            field("relativePath", &FileEntryDto::relativePath), field("name", &FileEntryDto::name),
            field("kind", &FileEntryDto::kind), field("extension", &FileEntryDto::extension),
            optionalField("sizeBytes", &FileEntryDto::sizeBytes),
            optionalField("modifiedMs", &FileEntryDto::modifiedMs),
            optionalField("mimeType", &FileEntryDto::mimeType) };
    }
};

} // namespace wendaro
