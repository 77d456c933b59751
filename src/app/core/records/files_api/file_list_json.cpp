#include "core/records/files_api/file_list_json.h"

#include "core/json/json_text.h"

#include <charconv>
#include <cstring>

namespace wendaro {

namespace {

// The most bytes a number or "null" takes.
constexpr qsizetype kNumberBound = 20;

template <qsizetype N> char* writeLiteral(char* at, const char (&text)[N])
{
    std::memcpy(at, text, size_t(N - 1));
    return at + N - 1;
}

char* writeOptional(char* at, const std::optional<qint64>& value)
{
    if (!value) {
        return writeLiteral(at, "null");
    }
    return std::to_chars(at, at + kNumberBound, *value).ptr;
}

// The written form of the text last seen in one field. Entries of a listing share their root's
// id, their kind's name and, mostly, their MIME type's text: each is written once and its
// bytes copied after. Texts are told apart by where their characters are, which no other
// text alive at the same time can share with different content.
struct RepeatedText {
    const QChar* data = nullptr;
    qsizetype size = -1;
    QByteArray written;

    char* writeAt(char* at, QStringView text)
    {
        if (text.data() != data || text.size() != size) {
            written.resize(jsonStringBound(text));
            written.truncate(writeJsonString(written.data(), text) - written.constData());
            data = text.data();
            size = text.size();
        }
        std::memcpy(at, written.constData(), size_t(written.size()));
        return at + written.size();
    }
};

struct RepeatedFields {
    RepeatedText rootId;
    RepeatedText kind;
    RepeatedText mimeType;
};

// Room for one entry: its fixed text, its numbers and each of its texts escaped at worst.
qsizetype entryBound(const FileEntryDto& entry, QStringView kind)
{
    return 128 + 2 * kNumberBound + jsonStringBound(entry.rootId) + jsonStringBound(entry.relativePath)
        + jsonStringBound(entry.name) + jsonStringBound(kind) + jsonStringBound(entry.extension)
        + (entry.mimeType ? jsonStringBound(*entry.mimeType) : 0);
}

// Each entry's room is made once and its bytes written in place: no piece of it grows the
// answer on its own.
void appendEntry(QByteArray& out, const FileEntryDto& entry, QStringView kind, RepeatedFields& repeated)
{
    const qsizetype from = out.size();
    out.resize(from + entryBound(entry, kind));
    char* const begin = out.data();
    char* at = begin + from;
    at = writeLiteral(at, "{\"rootId\":");
    at = repeated.rootId.writeAt(at, entry.rootId);
    at = writeLiteral(at, ",\"relativePath\":");
    at = writeJsonString(at, entry.relativePath);
    at = writeLiteral(at, ",\"name\":");
    at = writeJsonString(at, entry.name);
    at = writeLiteral(at, ",\"kind\":");
    at = repeated.kind.writeAt(at, kind);
    at = writeLiteral(at, ",\"extension\":");
    at = writeJsonString(at, entry.extension);
    at = writeLiteral(at, ",\"sizeBytes\":");
    at = writeOptional(at, entry.sizeBytes);
    at = writeLiteral(at, ",\"modifiedMs\":");
    at = writeOptional(at, entry.modifiedMs);
    at = writeLiteral(at, ",\"mimeType\":");
    at = entry.mimeType ? repeated.mimeType.writeAt(at, *entry.mimeType) : writeLiteral(at, "null");
    *at++ = '}';
    out.truncate(at - begin);
}

} // namespace

QByteArray fileListJsonText(const FileListDto& listing)
{
    QByteArray out;
    // About what an entry of a short name takes, so that most answers grow only once.
    out.reserve(32 + listing.entries.size() * 192);
    out += "{\"entries\":[";
    // The kind has two names; each is made once, not once per entry.
    const QString fileKind = enumName(FileEntryKind::file);
    const QString directoryKind = enumName(FileEntryKind::directory);
    RepeatedFields repeated;
    bool first = true;
    for (const FileEntryDto& entry : listing.entries) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendEntry(out, entry, entry.kind == FileEntryKind::directory ? directoryKind : fileKind, repeated);
    }
    out += "],\"truncated\":";
    out += listing.truncated ? "true" : "false";
    out += '}';
    return out;
}

} // namespace wendaro
