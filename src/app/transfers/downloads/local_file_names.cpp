/*
 * Makes a usable local path from a name that may come from another system: clean it, split off the
 * extension, then number it until nothing in the folder has it. The search reserves nothing, so
 * the caller has to create the file before it asks for the next name.
 */
#include "transfers/downloads/local_file_names.h"

#include <QDir>
#include <QFileInfo>

namespace wendaro {

namespace {

constexpr int kLastCandidate = 10000;

bool isRefusedCharacter(QChar c)
{
    static const QString refused = QStringLiteral("<>:\"/\\|?*");
    return c.unicode() < 0x20 || refused.contains(c);
}

} // namespace

QString safeLocalFileName(const QString& name)
{
    // Both separators count, whichever system the name came from.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // "docs/a:b.txt" becomes "a_b.txt"; "docs/" leaves nothing and ends as "file" below.
    QString safe = slash < 0 ? name : name.mid(slash + 1);
    for (QChar& c : safe) {
        if (isRefusedCharacter(c)) {
            c = QLatin1Char('_');
        }
    }
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("..")) {
        return QStringLiteral("file");
    }
    return safe;
}

FileNameParts splitFileName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers no dot (-1) and a leading dot (0). Only the last dot splits: "a.tar.gz" gives "a.tar"
    // and ".gz", hence "a.tar-2.gz" as the second name.
    if (dot <= 0) {
        return { name, QString() };
    }
    return { name.left(dot), name.mid(dot) };
}

QString uniqueLocalFileName(const QString& folder, const QString& name)
{
    const QString base = safeLocalFileName(name);
    const FileNameParts parts = splitFileName(base);
    const QDir dir(folder);
    const auto isTaken = [&](const QString& candidate) {
        const QString path = dir.filePath(candidate);
        // A dangling link takes the name too.
        return QFileInfo(path).exists() || QFileInfo(path).isSymLink()
            || QFileInfo::exists(path + QStringLiteral(".part"));
    };
    if (!isTaken(base)) {
        return dir.filePath(base);
    }
    // Numbering starts at 2 because the plain name counts as the first.
    for (int n = 2; n <= kLastCandidate; ++n) {
        const QString candidate = parts.stem + QLatin1Char('-') + QString::number(n) + parts.extension;
        if (!isTaken(candidate)) {
            return dir.filePath(candidate);
        }
    }
    throw LocalFileError("Could not create a unique local file name");
}

} // namespace wendaro
