#include "core/records/files_api/file_entry_dto.h"

#include <algorithm>
#include <QRegularExpression>

namespace wendaro {

namespace {

bool isAsciiSpace(char16_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The normal form of an ASCII extension, written to `out` (room for four characters): how
// many characters it has, or -1 when the text holds others, whose case mapping the general
// path handles. Without the allocations of trimming, lower-casing and a regular expression.
template <class View, class Char> qsizetype normalizeAsciiInto(View extension, Char* out)
{
    qsizetype begin = 0;
    qsizetype end = extension.size();
    for (qsizetype i = 0; i < end; ++i) {
        if (char16_t(extension[i].unicode()) >= 0x80) {
            return -1;
        }
    }
    while (begin < end && isAsciiSpace(extension[begin].unicode())) {
        ++begin;
    }
    while (end > begin && isAsciiSpace(extension[end - 1].unicode())) {
        --end;
    }
    if (end - begin < 1 || end - begin > 4) {
        return 0;
    }
    for (qsizetype i = begin; i < end; ++i) {
        char16_t c = extension[i].unicode();
        if (c >= 'A' && c <= 'Z') {
            c = char16_t(c + ('a' - 'A'));
        }
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return 0;
        }
        out[i - begin] = Char(c);
    }
    return end - begin;
}

std::optional<QString> normalizedAsciiExtension(const QString& extension)
{
    char16_t normal[4];
    const qsizetype size = normalizeAsciiInto(QStringView(extension), normal);
    if (size < 0) {
        return std::nullopt;
    }
    if (size == 0) {
        return QString();
    }
    if (size == extension.size() && std::equal(normal, normal + size, extension.utf16())) {
        // Already in its normal form: shared, not copied.
        return extension;
    }
    return QString(reinterpret_cast<const QChar*>(normal), size);
}

} // namespace

qsizetype normalizeAsciiFileExtension(QLatin1StringView extension, char* out)
{
    return normalizeAsciiInto(extension, out);
}

QString normalizeFileExtension(const QString& extension)
{
    if (std::optional<QString> ascii = normalizedAsciiExtension(extension)) {
        return *std::move(ascii);
    }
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
