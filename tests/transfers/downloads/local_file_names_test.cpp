/*
 * Pins down the small rules behind local downloads with tables of inputs and expected results:
 * cleaning and numbering file names, guessing a MIME type, limiting parallel downloads and spacing
 * out progress reports. The naming tests that need taken names create real files under the test
 * root, while the others only compute values.
 */
#include "core/files/mime_type.h"
#include "support/test_env.h"
#include "transfers/downloads/download_limits.h"
#include "transfers/downloads/local_file_names.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace wendaro {
namespace {

using namespace std::chrono_literals;

TEST(SafeLocalFileName, KeepsOneSafeComponent)
{
    // Only the part after the last slash or backslash counts, and each forbidden or control
    // character becomes one underscore. An empty result, "." and ".." turn into "file" because
    // they cannot name a file, while "..." can and is kept.
    const QList<std::pair<QString, QString>> cases { { "notes.txt", "notes.txt" }, { "a/b/c.txt", "c.txt" },
        { "dir\\win.txt", "win.txt" }, { "a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h" },
        { QStringLiteral("tab\there\x01"), "tab_here_" }, { "", "file" }, { "folder/", "file" },
        { ".", "file" }, { "..", "file" }, { "../..", "file" }, { "...", "..." }, { ".bashrc", ".bashrc" },
        { "résumé ü.pdf", "résumé ü.pdf" } };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(safeLocalFileName(name), safe) << name.toStdString();
}

TEST(UniqueLocalFileName, CountsUpPastTakenNamesAndPartFiles)
{
    const QString folder = testing::testRoot() + QStringLiteral("/unique");
    ASSERT_TRUE(QDir().mkpath(folder));
    // "b.txt.part" blocks "b.txt" although no file of that name exists.
    for (const char* taken : { "a.txt", "b.txt.part", ".bashrc", "archive.tar.gz", "plain", "plain-2" }) {
        QFile file(folder + "/" + taken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The number goes before the last extension only, and a leading dot does not start one. Both
    // "a.txt" and "x/a.txt" expect a-2.txt, because the function returns a path without creating
    // the file.
    const QList<std::pair<QString, QString>> cases { { "a.txt", "a-2.txt" }, { "b.txt", "b-2.txt" },
        { "c.txt", "c.txt" }, { ".bashrc", ".bashrc-2" }, { "archive.tar.gz", "archive.tar-2.gz" },
        { "plain", "plain-3" }, { "x/a.txt", "a-2.txt" }, { "a:b", "a_b" } };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(uniqueLocalFileName(folder, name), folder + "/" + expected) << name.toStdString();
}

TEST(UniqueLocalFileName, FailsWhenEveryCandidateIsTaken)
{
    const QString folder = testing::testRoot() + QStringLiteral("/full");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile(folder + "/n").open(QIODevice::WriteOnly);
    // Together with plain "n" this takes every name up to n-10000, where the search gives up with
    // an error.
    for (int i = 2; i <= 10000; ++i)
        QFile(folder + "/n-" + QString::number(i)).open(QIODevice::WriteOnly);
    EXPECT_THROW(uniqueLocalFileName(folder, "n"), LocalFileError);
}

TEST(MimeTypeForFileName, KnownExtensionsOnly)
{
    EXPECT_EQ(mimeTypeForFileName("photo.JPG"), QStringLiteral("image/jpeg"));
    EXPECT_EQ(mimeTypeForFileName("a.pdf"), QStringLiteral("application/pdf"));
    // A missing or unknown extension gives no value instead of a general type.
    EXPECT_EQ(mimeTypeForFileName("no-extension"), std::nullopt);
    EXPECT_EQ(mimeTypeForFileName("a.unknownext"), std::nullopt);
}

TEST(DownloadLimit, ByDeviceAndLargeFiles)
{
    constexpr qint64 kLarge = kLargeDownloadBytes;
    struct Case {
        bool desktop;
        DeviceType host;
        QList<std::optional<qint64>> sizes;
        int limit;
    };
    // A desktop with a desktop or unknown host gets 4 whatever the sizes. If either side is a
    // phone the limit is 3, or 2 once one file reaches kLarge; exactly kLarge counts, and an
    // unknown size does not.
    const QList<Case> cases { { true, DeviceType::mac, { kLarge }, 4 }, { true, DeviceType::windows, {}, 4 },
        { true, DeviceType::unknown, {}, 4 }, { true, DeviceType::android, {}, 3 },
        { true, DeviceType::ios, { kLarge - 1 }, 3 }, { true, DeviceType::ios, { kLarge }, 2 },
        { false, DeviceType::mac, { 1, std::nullopt }, 3 },
        { false, DeviceType::mac, { 1, kLarge + 1 }, 2 } };
    for (const Case& c : cases)
        EXPECT_EQ(downloadLimit(c.desktop, c.host, c.sizes), c.limit) << int(c.host) << " " << c.sizes.size();
}

TEST(ProgressThrottle, LetsOneThroughPerInterval)
{
    ProgressThrottle throttle(250ms, 1000);
    // The interval runs from the last report let through, not from a fixed grid: after 1600
    // passes, 1849 is one too early and 1850 is due. The steps share one throttle, so their order
    // matters.
    const QList<std::pair<qint64, bool>> steps { { 1000, false }, { 1249, false }, { 1250, true },
        { 1251, false }, { 1499, false }, { 1600, true }, { 1849, false }, { 1850, true }, { 5000, true } };
    for (const auto& [now, due] : steps)
        EXPECT_EQ(throttle.isDue(now), due) << now;
}

} // namespace
} // namespace wendaro
