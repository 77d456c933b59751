/*
 * Checks the paths and names that peers send and builds the names of the receiver's own files.
 * normalizeRelativePath is for paths to entries that may already exist, so it refuses only what is
 * unsafe to resolve; validateEntryName is stricter, as it decides what a new entry may be called.
 * The small helpers expect a path that has passed normalizeRelativePath and do not check it again.
 * Text is never repaired: it is accepted as it stands or refused with an exception.
 */
#include "hosting/files/host_paths.h"

#include "hosting/files/file_host_error.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <QRegularExpression>
#include <QSet>

namespace wendaro {

namespace {

// Longest name, in UTF-8 bytes, that the common file systems store.
constexpr qsizetype kMaxNameBytes = 255;

[[noreturn]] void entryUnavailable()
{
    throw FileHostError(FileErrorCode::entryUnavailable);
}

[[noreturn]] void invalidName()
{
    throw FileHostError(FileErrorCode::invalidName);
}

// Windows reserves these names whatever their case or extension, so only the part before the first
// dot counts: "con.tar.gz" is refused as "CON", but "console.txt" is not.
bool isWindowsDeviceName(const QString& name)
{
    static const QSet<QString> names { QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
        QStringLiteral("NUL"), QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
        QStringLiteral("COM4"), QStringLiteral("COM5"), QStringLiteral("COM6"), QStringLiteral("COM7"),
        QStringLiteral("COM8"), QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"),
        QStringLiteral("LPT3"), QStringLiteral("LPT4"), QStringLiteral("LPT5"), QStringLiteral("LPT6"),
        QStringLiteral("LPT7"), QStringLiteral("LPT8"), QStringLiteral("LPT9") };
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return names.contains((dot < 0 ? name : name.left(dot)).toUpper());
}

} // namespace

bool isTempUploadName(const QString& name)
{
    return name.startsWith(QLatin1String(kTempUploadPrefix), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String(kReplaceBackupPrefix), Qt::CaseInsensitive);
}

QString uniqueTempSuffix()
{
    // File workers make names at the same time.
    static std::atomic<quint64> counter = 0;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // The incremented value comes from the same atomic step, so two threads cannot get the same
    // number even when they read the same time.
    return QString::number(qint64(micros.count())) + QLatin1Char('-') + QString::number(++counter);
}

QString newTempUploadName()
{
    return QLatin1String(kTempUploadPrefix) + uniqueTempSuffix() + QStringLiteral(".part");
}

QString newReplaceBackupName()
{
    return QLatin1String(kReplaceBackupPrefix) + uniqueTempSuffix();
}

QString normalizeRelativePath(const QString& path, bool allowEmpty)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // A zero character would end the name early in the C calls, and a backslash or drive letter
    // would be path syntax on Windows.
    if (path.contains(QChar(u'\0')) || path.contains(QLatin1Char('\\')) || path.startsWith(QLatin1Char('/'))
        || drive.match(path).hasMatch()) {
        entryUnavailable();
    }
    // A lone surrogate half would reach the file system as a replacement character, so that
    // two different paths would name one entry.
    if (!QStringView(path).isValidUtf16()) {
        entryUnavailable();
    }
    const QStringList segments = path.split(QLatin1Char('/'));
    bool hasEmpty = false;
    bool hasAny = false;
    for (const QString& segment : segments) {
        // Whole segments are compared, so "a..b" passes while "a/../b" does not. Folders in the
        // middle of the path are tested for the receiver's prefixes too.
        if (segment == QLatin1String("..") || segment == QLatin1String(".") || isTempUploadName(segment)) {
            entryUnavailable();
        }
        (segment.isEmpty() ? hasEmpty : hasAny) = true;
    }
    // With a leading slash already refused, only the empty path gets here: splitting it gives one
    // empty segment.
    if (!hasAny) {
        if (allowEmpty) {
            return QString();
        }
        entryUnavailable();
    }
    // Catches "a//b" and "a/", which would be second spellings of "a/b" and "a".
    if (hasEmpty) {
        entryUnavailable();
    }
    return path;
}

void validateEntryName(const QString& name, bool showHiddenFiles)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || isTempUploadName(name)) {
        invalidName();
    }
    // Stored, a lone surrogate half would become a replacement character: two different
    // names would be one file, and the name answered would not be the one stored.
    if (!QStringView(name).isValidUtf16()) {
        invalidName();
    }
    if (!showHiddenFiles && name.startsWith(QLatin1Char('.'))) {
        invalidName();
    }
    // Windows drops trailing spaces and dots, so "a." would turn into "a" there.
    if (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.'))) {
        invalidName();
    }
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c)) {
            invalidName();
        }
    }
    // The limit counts bytes, not characters: 85 characters of three bytes each make 255 and fit,
    // 86 make 258 and do not.
    if (isWindowsDeviceName(name) || name.toUtf8().size() > kMaxNameBytes) {
        invalidName();
    }
}

QStringList relativePathSegments(const QString& normalizedPath)
{
    // Splitting an empty text would give one empty segment, where the root must give none.
    return normalizedPath.isEmpty() ? QStringList() : normalizedPath.split(QLatin1Char('/'));
}

QString parentRelativePath(const QString& normalizedPath)
{
    const qsizetype slash = normalizedPath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : normalizedPath.left(slash);
}

QString lastPathSegment(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole path is the name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString joinRelativePath(const QString& parentPath, const QString& name)
{
    if (parentPath.isEmpty()) {
        return name;
    }
    // One allocation, not one for each piece added.
    QString joined(parentPath.size() + 1 + name.size(), Qt::Uninitialized);
    QChar* at = joined.data();
    at = std::copy(parentPath.cbegin(), parentPath.cend(), at);
    *at++ = QLatin1Char('/');
    std::copy(name.cbegin(), name.cend(), at);
    return joined;
}

QString nameExtensionWithDot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives ".gz", and ".profile" gives nothing because its dot is at 0.
    return dot <= 0 ? QString() : name.mid(dot);
}

} // namespace wendaro
