/*
 * Checks which relative paths and entry names the host accepts and which error code it gives for
 * the others. The outcome helpers turn a normal return or a thrown FileHostError into one string,
 * so that a table of inputs can be compared in a loop. fromQuery and fromJson supply input that
 * has gone through the same kind of decoding as a request. In these tests a refused path gives
 * "entry-unavailable" and a refused name "invalid-name".
 */
#include "core/json/json_value.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/host_paths.h"

#include <gtest/gtest.h>
#include <QUrlQuery>

namespace wendaro {
namespace {

QString normalizeOutcome(const QString& path, bool allowEmpty = true)
{
    try {
        // The prefix keeps an accepted path apart from an error code, and makes the accepted empty
        // path visible as "ok:".
        return QStringLiteral("ok:") + normalizeRelativePath(path, allowEmpty);
    } catch (const FileHostError& error) {
        return error.code();
    }
}

QString nameOutcome(const QString& name, bool showHiddenFiles = false)
{
    try {
        validateEntryName(name, showHiddenFiles);
        return QStringLiteral("ok");
    } catch (const FileHostError& error) {
        return error.code();
    }
}

// How a path reaches the host: decoded once from a query parameter or a JSON string.
QString fromQuery(const QString& encoded)
{
    // One round of decoding turns "%2e%2e%2fetc" into "../etc", but "%252e%252e" only into
    // "%2e%2e". A bare "&" in the argument would end the value.
    return QUrlQuery(QStringLiteral("path=") + encoded)
        .queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
}

QString fromJson(const QString& literal)
{
    return JsonValue::parse((QStringLiteral("\"") + literal + QStringLiteral("\"")).toUtf8())->toString();
}

TEST(NormalizeRelativePath, KeepsWellFormedPaths)
{
    EXPECT_EQ(normalizeOutcome(QString()), QStringLiteral("ok:"));
    EXPECT_EQ(normalizeOutcome(QStringLiteral("a/b")), QStringLiteral("ok:a/b"));
    // Two dots inside a longer name are no step to the parent; only a component that is exactly
    // ".." is refused.
    EXPECT_EQ(
        normalizeOutcome(QStringLiteral("My Files/notes..txt")), QStringLiteral("ok:My Files/notes..txt"));
    // A hidden component passes here; this function is not told whether hidden files are shown.
    EXPECT_EQ(normalizeOutcome(QStringLiteral(".config/x")), QStringLiteral("ok:.config/x"));
    // Decoded once only: an encoded dot pair that arrives still encoded is an ordinary name.
    EXPECT_EQ(normalizeOutcome(fromQuery(QStringLiteral("%252e%252e"))), QStringLiteral("ok:%2e%2e"));
}

TEST(NormalizeRelativePath, RefusesHostilePathsAsUnavailableEntries)
{
    // Covers dot components, absolute and drive paths, backslashes, empty components, null
    // characters and the host's own temporary names. Those names are refused in any letter case
    // and at any depth, also as a folder in the middle of a path.
    const QString hostile[] = {
        QStringLiteral(".."),
        QStringLiteral("a/../b"),
        QStringLiteral("a/.."),
        QStringLiteral("../etc/passwd"),
        QStringLiteral("./a"),
        QStringLiteral("a/./b"),
        fromQuery(QStringLiteral("%2e%2e%2fetc")),
        fromQuery(QStringLiteral("a%2F..%2F..%2Fb")),
        fromJson(QStringLiteral("\\u002e\\u002e/x")),
        QStringLiteral("/etc/passwd"),
        QStringLiteral("/"),
        QStringLiteral("\\a"),
        QStringLiteral("a\\b"),
        QStringLiteral("..\\..\\x"),
        QStringLiteral("C:"),
        QStringLiteral("C:x"),
        QStringLiteral("c:/x"),
        QStringLiteral("a//b"),
        QStringLiteral("a/"),
        QStringLiteral("a/.wendaro-upload-1/b"),
        QStringLiteral(".wendaro-upload-1.part"),
        QStringLiteral("x/.WENDARO-UPLOAD-2.part"),
        QStringLiteral(".Wendaro-Replace-Backup-3"),
        QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"),
        fromQuery(QStringLiteral("a%00/b")),
        // A lone surrogate half would reach the disk as a replacement character.
        fromJson(QStringLiteral("a/\\ud800")),
        fromJson(QStringLiteral("\\udc00b/c")),
    };
    for (const QString& path : hostile) {
        // All inputs share one expected code, so the path is printed to show which of them failed.
        EXPECT_EQ(normalizeOutcome(path), QStringLiteral("entry-unavailable")) << path.toStdString();
    }
}

TEST(NormalizeRelativePath, RootFolderOnlyWhereAllowed)
{
    // The empty path stands for the root folder, and the flag affects nothing else: "a" passes
    // either way.
    EXPECT_EQ(normalizeOutcome(QString(), false), QStringLiteral("entry-unavailable"));
    EXPECT_EQ(normalizeOutcome(QStringLiteral("a"), false), QStringLiteral("ok:a"));
}

TEST(ValidateEntryName, RefusesNamesNoPeerFileSystemCanHold)
{
    // Device names are matched without regard to case and up to the first dot, so "LPT1.tar.gz" is
    // refused like "LPT1". Length counts in UTF-8 bytes, not characters: 128 times "é" at 2 bytes
    // each makes 256, one more than the 255 allowed. ".profile" is here only because hidden files
    // are off by default.
    const QString refused[] = {
        QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral(".profile"),
        QStringLiteral("report."), QStringLiteral("trailing "), QStringLiteral("x/y"), QStringLiteral("x\\y"),
        QStringLiteral("a:b"), QStringLiteral("a|b"), QStringLiteral("a?b"), QStringLiteral("a*b"),
        QStringLiteral("a<b"), QStringLiteral("a>b"), QStringLiteral("say \"hi\""),
        QStringLiteral("tab\there"), QStringLiteral("nul") + QChar(u'\0'), QStringLiteral("NUL"),
        QStringLiteral("nul.txt"), QStringLiteral("Com1.log"), QStringLiteral("Aux"),
        QStringLiteral("LPT1.tar.gz"), QStringLiteral(".wendaro-upload-1.part"),
        QString(256, QLatin1Char('n')), QString(128, QChar(u'é')), // 256 bytes in UTF-8
    };
    for (const QString& name : refused) {
        EXPECT_EQ(nameOutcome(name), QStringLiteral("invalid-name")) << name.toStdString();
    }
    // Lone surrogate halves, as a JSON body may carry them, are no name on any disk; a pair
    // of halves is one character.
    for (const char* literal : { "\\ud800", "a\\udfffb.txt", "\\udc00\\ud800" }) {
        // The literals hold plain ASCII escapes; the halves come into being in the JSON parser.
        // The last literal has two halves in the wrong order, which make no pair.
        EXPECT_EQ(nameOutcome(fromJson(QString::fromLatin1(literal))), QStringLiteral("invalid-name"))
            << literal;
    }
    EXPECT_EQ(nameOutcome(fromJson(QStringLiteral("\\ud83d\\ude00.png"))), QStringLiteral("ok"));
}

TEST(ValidateEntryName, AllowsOrdinaryNamesAndHiddenOnesWhenShown)
{
    // Near misses of the refused names: "COM0" and "COM10" are no device names, "con-notes" merely
    // begins like one, and 255 bytes is the longest name that fits.
    const QString allowed[] = { QStringLiteral("COM0"), QStringLiteral("COM10"), QStringLiteral("NULL"),
        QStringLiteral("con-notes"), QStringLiteral("console"), QStringLiteral("résumé.pdf"),
        QStringLiteral("a (2).txt"), QString(255, QLatin1Char('n')) };
    for (const QString& name : allowed) {
        EXPECT_EQ(nameOutcome(name), QStringLiteral("ok")) << name.toStdString();
    }
    EXPECT_EQ(nameOutcome(QStringLiteral(".profile"), true), QStringLiteral("ok"));
    // Showing hidden files opens up dot names in general, but not the host's own prefixes,
    // whatever their letter case.
    EXPECT_EQ(nameOutcome(QStringLiteral(".wendaro-replace-backup-x"), true), QStringLiteral("invalid-name"));
    EXPECT_EQ(nameOutcome(QStringLiteral(".WENDARO-upload-x"), true), QStringLiteral("invalid-name"));
}

TEST(HostPaths, SplitsNamesAndPaths)
{
    EXPECT_EQ(parentRelativePath(QStringLiteral("a/b/c")), QStringLiteral("a/b"));
    // A name without a slash lies directly in the root, whose path is empty.
    EXPECT_EQ(parentRelativePath(QStringLiteral("c")), QString());
    // Only the last dot counts, and a dot at the very start begins no extension.
    EXPECT_EQ(nameExtensionWithDot(QStringLiteral("a.tar.gz")), QStringLiteral(".gz"));
    EXPECT_EQ(nameExtensionWithDot(QStringLiteral(".profile")), QString());
    EXPECT_EQ(nameExtensionWithDot(QStringLiteral("README")), QString());
    EXPECT_NE(uniqueTempSuffix(), uniqueTempSuffix());
    EXPECT_TRUE(isTempUploadName(newTempUploadName()));
    // The check covers replace backups too, not just uploads.
    EXPECT_TRUE(isTempUploadName(newReplaceBackupName()));
}

} // namespace
} // namespace wendaro
