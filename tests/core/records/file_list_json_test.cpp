/*
 * Holds the dedicated writer of file listings to the exact bytes of the general record mapping,
 * which serves as the reference. One listing collects awkward names, absent fields and extreme
 * numbers, and both writers then encode it. A second test covers the normalising of extensions
 * that contain characters beyond ASCII.
 */
#include "core/records/files_api/file_list_json.h"

#include <gtest/gtest.h>
#include <limits>

namespace wendaro {
namespace {

FileEntryDto fileNamed(const QString& name, std::optional<QString> mimeType = QStringLiteral("text/plain"))
{
    return FileEntryDto(QStringLiteral("r1"), QStringLiteral("docs/") + name, name, FileEntryKind::file,
        QStringLiteral("txt"), 12, 1700000000123, std::move(mimeType));
}

// The listing's own writer and the general record mapping give the same bytes, whatever the
// names hold and whichever fields are absent.
TEST(FileListJson, WritesWhatTheRecordMappingWrites)
{
    // Covers quotes and backslashes, control characters with and without a short escape, text
    // beyond ASCII and an empty name. The two surrogates are kept apart by "lone", so they never
    // form a pair.
    const QString names[] = { QStringLiteral("plain.txt"), QStringLiteral("quote\"back\\slash"),
        QStringLiteral("tab\tnew\nline\r\b\f"), QString(QChar(0x01)) + QStringLiteral("ctl") + QChar(0x1f),
        QStringLiteral("r\u00e9sum\u00e9 \u65e5\u672c.pdf"), QStringLiteral("emoji \U0001F600.png"),
        QString(QChar(0xD800)) + QStringLiteral("lone") + QChar(0xDC00), QStringLiteral("slash/\u2028sep"),
        QString() };
    FileListDto listing;
    for (const QString& name : names) {
        listing.entries.append(fileNamed(name));
    }
    listing.entries.append(fileNamed(QStringLiteral("no-type"), std::nullopt));
    // A directory without a size, and a negative time that must keep its sign.
    listing.entries.append(FileEntryDto(QStringLiteral("r1"), QStringLiteral("sub"), QStringLiteral("sub"),
        FileEntryKind::directory, QString(), std::nullopt, -1, std::nullopt));
    // The quote in the root id shows that fields other than the name are escaped too. The smallest
    // qint64 needs 20 characters with its sign, the longest number a field can hold.
    listing.entries.append(FileEntryDto(QStringLiteral("r\"1"), QStringLiteral("big"), QStringLiteral("big"),
        FileEntryKind::file, QStringLiteral("bin"), std::numeric_limits<qint64>::max(),
        std::numeric_limits<qint64>::min(), QStringLiteral("application/x-thing")));
    listing.entries.append(FileEntryDto(QStringLiteral("r1"), QStringLiteral("x"), QStringLiteral("x"),
        FileEntryKind::file, QString(), std::nullopt, std::nullopt, std::nullopt));

    for (const bool truncated : { false, true }) {
        listing.truncated = truncated;
        EXPECT_EQ(fileListJsonText(listing), toMap(listing).toJsonText());
    }
    // An empty list must match as well, since it has no first element to write.
    EXPECT_EQ(fileListJsonText(FileListDto {}), toMap(FileListDto {}).toJsonText());
}

// Extensions with characters beyond ASCII keep the general case mapping and trimming.
TEST(FileEntryExtension, NormalisesTextBeyondAsciiAsBefore)
{
    struct Case {
        QString raw;
        const char* expected;
    };
    // The Kelvin sign U+212A lower-cases to a plain k and is accepted, so the ASCII test must come
    // after the case mapping. U+0130 does not become a plain ASCII letter, so that extension ends
    // empty. No-break space, em space, U+0085, vertical tab and form feed are trimmed.
    const Case cases[] = { { QString(QChar(0x212A)), "k" }, { QStringLiteral("\u00a0PNG\u00a0"), "png" },
        { QStringLiteral("JP\u0130"), "" }, { QStringLiteral("\u00e9"), "" },
        { QStringLiteral("\u000b\u000cGIF \u0085"), "gif" }, { QStringLiteral("mp4\u2003"), "mp4" } };
    for (const Case& c : cases) {
        const FileEntryDto built(
            QStringLiteral("r"), QStringLiteral("x"), QStringLiteral("x"), FileEntryKind::file, c.raw);
        EXPECT_EQ(built.extension, QString::fromUtf8(c.expected)) << c.raw.toStdString();
    }
}

} // namespace
} // namespace wendaro
