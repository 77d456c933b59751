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

char* writeBytes(char* at, QByteArrayView bytes)
{
    if (!bytes.isEmpty()) {
        std::memcpy(at, bytes.data(), size_t(bytes.size()));
    }
    return at + bytes.size();
}

char* writeQuoted(char* at, QByteArrayView body)
{
    *at++ = '"';
    at = writeBytes(at, body);
    *at++ = '"';
    return at;
}

char* writeOptional(char* at, const std::optional<qint64>& value)
{
    if (!value) {
        return writeLiteral(at, "null");
    }
    return std::to_chars(at, at + kNumberBound, *value).ptr;
}

// The escaped characters of a text, in a buffer kept from one entry to the next.
class EscapedText {
public:
    QByteArrayView of(QStringView text)
    {
        m_written.resize(jsonStringBound(text));
        m_written.truncate(writeJsonStringBody(m_written.data(), text) - m_written.constData());
        return m_written;
    }

private:
    QByteArray m_written;
};

// The escaped form of the text last seen in one field. Entries of a listing share their
// root's id, their kind's name and, mostly, their MIME type's text: each is escaped once and
// its bytes copied after. Texts are told apart by where their characters are, which no other
// text alive at the same time can share with different content.
struct RepeatedText {
    const QChar* data = nullptr;
    qsizetype size = -1;
    EscapedText escaped;
    QByteArrayView written;

    QByteArrayView of(QStringView text)
    {
        if (text.data() != data || text.size() != size) {
            written = escaped.of(text);
            data = text.data();
            size = text.size();
        }
        return written;
    }
};

} // namespace

qsizetype fileEntryJsonBound(const FileEntryJsonParts& parts)
{
    return 128 + 2 * kNumberBound + parts.rootId.size() + parts.pathHead.size() + parts.pathTail.size()
        + parts.name.size() + parts.kind.size() + parts.extension.size()
        + (parts.mimeType ? parts.mimeType->size() : 0);
}

char* writeFileEntryJson(char* at, const FileEntryJsonParts& parts)
{
    at = writeLiteral(at, "{\"rootId\":");
    at = writeQuoted(at, parts.rootId);
    at = writeLiteral(at, ",\"relativePath\":\"");
    at = writeBytes(at, parts.pathHead);
    at = writeBytes(at, parts.pathTail);
    at = writeLiteral(at, "\",\"name\":");
    at = writeQuoted(at, parts.name);
    at = writeLiteral(at, ",\"kind\":");
    at = writeQuoted(at, parts.kind);
    at = writeLiteral(at, ",\"extension\":");
    at = writeQuoted(at, parts.extension);
    at = writeLiteral(at, ",\"sizeBytes\":");
    at = writeOptional(at, parts.sizeBytes);
    at = writeLiteral(at, ",\"modifiedMs\":");
    at = writeOptional(at, parts.modifiedMs);
    at = writeLiteral(at, ",\"mimeType\":");
    at = parts.mimeType ? writeQuoted(at, *parts.mimeType) : writeLiteral(at, "null");
    *at++ = '}';
    return at;
}

QByteArray fileListJsonTail(bool truncated)
{
    return truncated ? QByteArrayLiteral("],\"truncated\":true}")
                     : QByteArrayLiteral("],\"truncated\":false}");
}

QByteArray fileListJsonText(const FileListDto& listing)
{
    QByteArray out;
    // About what an entry of a short name takes, so that most answers grow only once.
    out.reserve(32 + listing.entries.size() * 192);
    out += kFileListJsonHead;
    // The kind has two names; each is made once, not once per entry.
    const QString fileKind = enumName(FileEntryKind::file);
    const QString directoryKind = enumName(FileEntryKind::directory);
    RepeatedText rootId;
    RepeatedText kind;
    RepeatedText mimeType;
    EscapedText relativePath;
    EscapedText name;
    EscapedText extension;
    bool first = true;
    for (const FileEntryDto& entry : listing.entries) {
        if (!first) {
            out += ',';
        }
        first = false;
        FileEntryJsonParts parts;
        parts.rootId = rootId.of(entry.rootId);
        parts.pathHead = relativePath.of(entry.relativePath);
        parts.name = name.of(entry.name);
        parts.kind = kind.of(entry.kind == FileEntryKind::directory ? directoryKind : fileKind);
        parts.extension = extension.of(entry.extension);
        parts.sizeBytes = entry.sizeBytes;
        parts.modifiedMs = entry.modifiedMs;
        if (entry.mimeType) {
            parts.mimeType = mimeType.of(*entry.mimeType);
        }
        const qsizetype from = out.size();
        out.resize(from + fileEntryJsonBound(parts));
        out.truncate(writeFileEntryJson(out.data() + from, parts) - out.constData());
    }
    out += fileListJsonTail(listing.truncated);
    return out;
}

} // namespace wendaro
