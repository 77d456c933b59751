#include "core/records/files_api/file_list_json.h"

#include "core/json/json_text.h"

namespace wendaro {

namespace {

void appendOptional(QByteArray& out, const std::optional<qint64>& value)
{
    if (value) {
        out += QByteArray::number(*value);
    } else {
        out += "null";
    }
}

void appendEntry(QByteArray& out, const FileEntryDto& entry)
{
    out += "{\"rootId\":";
    appendJsonString(out, entry.rootId);
    out += ",\"relativePath\":";
    appendJsonString(out, entry.relativePath);
    out += ",\"name\":";
    appendJsonString(out, entry.name);
    out += ",\"kind\":";
    appendJsonString(out, enumName(entry.kind));
    out += ",\"extension\":";
    appendJsonString(out, entry.extension);
    out += ",\"sizeBytes\":";
    appendOptional(out, entry.sizeBytes);
    out += ",\"modifiedMs\":";
    appendOptional(out, entry.modifiedMs);
    out += ",\"mimeType\":";
    if (entry.mimeType) {
        appendJsonString(out, *entry.mimeType);
    } else {
        out += "null";
    }
    out += '}';
}

} // namespace

QByteArray fileListJsonText(const FileListDto& listing)
{
    QByteArray out;
    // About what an entry of a short name takes, so that most answers grow only once.
    out.reserve(32 + listing.entries.size() * 192);
    out += "{\"entries\":[";
    bool first = true;
    for (const FileEntryDto& entry : listing.entries) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendEntry(out, entry);
    }
    out += "],\"truncated\":";
    out += listing.truncated ? "true" : "false";
    out += '}';
    return out;
}

} // namespace wendaro
