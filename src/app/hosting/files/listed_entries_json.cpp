#include "hosting/files/listed_entries_json.h"

#include "core/files/mime_type.h"
#include "core/json/json_text.h"
#include "core/records/enum_names.h"
#include "core/records/files_api/file_list_json.h"

#include <algorithm>
#include <array>

namespace wendaro {

namespace {

QByteArray escaped(QStringView text)
{
    QByteArray written(jsonStringBound(text), Qt::Uninitialized);
    written.truncate(writeJsonStringBody(written.data(), text) - written.constData());
    return written;
}

// A file's MIME type as escaped text. Most entries of a folder share their type, whose text
// the look-up hands out shared: it is escaped again only when another text comes. Texts are
// told apart by where their characters are; the last one is kept, so that no other text can
// take its place meanwhile.
class MimeTypeTexts {
public:
    std::optional<QByteArrayView> of(std::optional<QString> answer)
    {
        if (!answer) {
            return std::nullopt;
        }
        if (answer->constData() != m_data || answer->size() != m_size) {
            m_written = escaped(*answer);
            m_data = answer->constData();
            m_size = answer->size();
            m_answer = std::move(answer);
        }
        return QByteArrayView(m_written);
    }

private:
    std::optional<QString> m_answer;
    const QChar* m_data = nullptr;
    qsizetype m_size = -1;
    QByteArray m_written;
};

// The parts of one entry that differ from entry to entry, written again for each into
// buffers kept from one entry to the next.
class EntryTexts {
public:
    // The name escaped, its normalised extension and its MIME type, from the bytes of a plain
    // ASCII name.
    void setAscii(QLatin1StringView name, bool file, MimeTypeTexts& mimeTypes)
    {
        m_nameSize = writeJsonStringBody(nameRoom(name.size()), name) - m_name.data();
        m_extensionSize = 0;
        mimeType.reset();
        if (!file) {
            return;
        }
        // The text after the last dot, as a name's extension is found, without the dot.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0) {
            m_extensionSize = std::max<qsizetype>(
                normalizeAsciiFileExtension(name.sliced(dot + 1), m_extension.data()), 0);
        }
        // The look-up takes a text: the name widened into a buffer kept for the next one.
        m_wide.resize(size_t(name.size()));
        std::copy(name.begin(), name.end(), m_wide.begin());
        mimeType = mimeTypes.of(mimeTypeForFileName(QString::fromRawData(m_wide.data(), name.size())));
    }

    // The same for any other name, through the entry the files API makes of it.
    void setText(const FileEntryDto& entry, MimeTypeTexts& mimeTypes)
    {
        m_nameSize = writeJsonStringBody(nameRoom(entry.name.size()), entry.name) - m_name.data();
        // A normalised extension is at most four ASCII letters or digits, which JSON takes as
        // they are.
        m_extensionSize = std::min<qsizetype>(entry.extension.size(), qsizetype(m_extension.size()));
        for (qsizetype i = 0; i < m_extensionSize; ++i) {
            m_extension[size_t(i)] = char(entry.extension.at(i).unicode());
        }
        mimeType = mimeTypes.of(entry.mimeType);
    }

    QByteArrayView name() const { return QByteArrayView(m_name.data(), m_nameSize); }
    QByteArrayView extension() const { return QByteArrayView(m_extension.data(), m_extensionSize); }
    std::optional<QByteArrayView> mimeType;

private:
    // Room for a name of that many code units, escaped at worst.
    char* nameRoom(qsizetype units)
    {
        const size_t bound = size_t(jsonStringBound(QStringView()) + 6 * units);
        if (m_name.size() < bound) {
            m_name.resize(bound);
        }
        return m_name.data();
    }

    std::vector<char> m_name;
    qsizetype m_nameSize = 0;
    std::array<char, 4> m_extension {};
    qsizetype m_extensionSize = 0;
    std::vector<QChar> m_wide;
};

} // namespace

QByteArray listedEntriesJson(const ListedEntries& entries, const std::vector<qsizetype>& order,
    const QString& rootId, const QString& parentPath, bool truncated)
{
    const QByteArray root = escaped(rootId);
    const QByteArray parent = parentPath.isEmpty() ? QByteArray() : escaped(parentPath) + '/';
    const QByteArray fileKind = escaped(enumName(FileEntryKind::file));
    const QByteArray folderKind = escaped(enumName(FileEntryKind::directory));
    QByteArray out;
    // About what an entry of a short name takes, so that most answers grow only once.
    out.reserve(32 + qsizetype(order.size()) * (200 + parent.size()));
    out += kFileListJsonHead;
    MimeTypeTexts mimeTypes;
    EntryTexts texts;
    bool first = true;
    for (const qsizetype index : order) {
        if (!first) {
            out += ',';
        }
        first = false;
        const EntryStatus& status = entries.statusAt(index);
        const bool file = !entries.isFolder(index);
        if (entries.isAscii(index)) {
            texts.setAscii(entries.asciiNameAt(index), file, mimeTypes);
        } else {
            texts.setText(entries.dtoAt(index, rootId, parentPath), mimeTypes);
        }
        FileEntryJsonParts parts;
        parts.rootId = root;
        parts.pathHead = parent;
        parts.pathTail = texts.name();
        parts.name = texts.name();
        parts.kind = file ? fileKind : folderKind;
        parts.extension = texts.extension();
        parts.sizeBytes = file ? std::optional<qint64>(status.sizeBytes) : std::nullopt;
        parts.modifiedMs = status.modifiedMs();
        parts.mimeType = texts.mimeType;
        const qsizetype from = out.size();
        out.resize(from + fileEntryJsonBound(parts));
        out.truncate(writeFileEntryJson(out.data() + from, parts) - out.constData());
    }
    out += fileListJsonTail(truncated);
    return out;
}

} // namespace wendaro
