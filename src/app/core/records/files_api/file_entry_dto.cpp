#include "core/records/files_api/file_entry_dto.h"

#include <algorithm>
#include <QRegularExpression>

namespace wendaro {

namespace {

bool isAsciiSpace(char16_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The usual case, an ASCII extension, without the allocations of trimming, lower-casing and a
// regular expression; nothing when the text holds other characters, whose case mapping the
// general path handles.
std::optional<QString> normalizedAsciiExtension(const QString& extension)
{
    qsizetype begin = 0;
    qsizetype end = extension.size();
    for (const QChar c : extension) {
        if (c.unicode() >= 0x80) {
            return std::nullopt;
        }
    }
    while (begin < end && isAsciiSpace(extension.at(begin).unicode())) {
        ++begin;
    }
    while (end > begin && isAsciiSpace(extension.at(end - 1).unicode())) {
        --end;
    }
    if (end - begin < 1 || end - begin > 4) {
        return QString();
    }
    const auto isNormal = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    };
    if (begin == 0 && end == extension.size() && std::all_of(extension.begin(), extension.end(), isNormal)) {
        // Already in its normal form: shared, not copied.
        return extension;
    }
    QString result(end - begin, Qt::Uninitialized);
    for (qsizetype i = begin; i < end; ++i) {
        char16_t c = extension.at(i).unicode();
        if (c >= 'A' && c <= 'Z') {
            c = char16_t(c + ('a' - 'A'));
        }
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return QString();
        }
        result[i - begin] = QChar(c);
    }
    return result;
}

} // namespace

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
