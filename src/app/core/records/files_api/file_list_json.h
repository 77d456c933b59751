#pragma once

#include "core/records/files_api/file_list_dto.h"

#include <optional>
#include <QByteArray>
#include <QByteArrayView>

namespace wendaro {

// The JSON text of a listing, byte for byte what toMap(listing).toJsonText() gives, written
// without building a JsonValue per entry: a folder of thousands of entries is answered often.
QByteArray fileListJsonText(const FileListDto& listing);

// One entry of a listing's JSON text from its texts already escaped (as writeJsonStringBody
// writes them, without quotes), for writers that hold entries in another form than
// FileEntryDto. The relative path is written as its two parts one after the other, so that
// a writer that knows the parent's path can give it once and the name as its second part.
struct FileEntryJsonParts {
    QByteArrayView rootId;
    QByteArrayView pathHead;
    QByteArrayView pathTail;
    QByteArrayView name;
    QByteArrayView kind;
    QByteArrayView extension;
    std::optional<qint64> sizeBytes;
    std::optional<qint64> modifiedMs;
    std::optional<QByteArrayView> mimeType;
};

// The most bytes writeFileEntryJson takes for the parts.
qsizetype fileEntryJsonBound(const FileEntryJsonParts& parts);
// Writes the entry's object at `at`, which has room for fileEntryJsonBound(parts) bytes;
// answers where it ends.
char* writeFileEntryJson(char* at, const FileEntryJsonParts& parts);

// The text around a listing's entries, for writers that write the entries themselves: the
// entries follow the head, separated by commas, and the tail ends the text.
inline constexpr char kFileListJsonHead[] = "{\"entries\":[";
QByteArray fileListJsonTail(bool truncated);

} // namespace wendaro
