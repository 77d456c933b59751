/*
 * Runs exportTranslation against files on disk, with a scripted save dialog in place of the
 * user's. Each test starts from its own LocaleSettings, hands the export a chooser coroutine and
 * drives the returned task with runToEnd. What counts is read back from the disk afterwards: the
 * exported bytes, an earlier file left alone, or a folder without leftovers. A failed write has to
 * reach the caller as an exception, while a failing dialog has to end without one.
 */
#include "fake_unit_loader.h"
#include "qstring_printer.h"
#include "translation_assets.h"
#include "translations/translation_export.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QUuid>

namespace wendaro {
namespace {

using testing::runToEnd;

QString freshDir()
{
    // A new UUID for each call keeps the folders of different tests and runs apart. The
    // failed-write test lists its whole folder and would trip over another test's files.
    const QString dir = testing::testRoot() + QStringLiteral("/export-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(dir);
    return dir;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // The marker differs from the empty array readTranslationAsset returns for an unreadable
    // asset, so a missing export cannot compare equal to a missing asset.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A save dialog that answers `path` and remembers the suggested name.
struct SaveDialog {
    explicit SaveDialog(std::optional<QString> answer = std::nullopt)
        : path(std::move(answer))
    {
    }

    std::optional<QString> path;
    QString suggested;
    int asked = 0;

    SaveLocationChooser chooser()
    {
        // The lambda holds a pointer to this dialog, which therefore has to outlive the export.
        // The name is taken by value so that the coroutine has its own copy.
        return [this](QString suggestedName) -> QCoro::Task<std::optional<QString>> {
            ++asked;
            suggested = suggestedName;
            co_return std::optional<QString>(path); // a copy: the dialog keeps its answer
        };
    }
};

TEST(TranslationExport, SavesTheChosenLanguagesAssetByteForByte)
{
    LocaleSettings settings;
    // The interface shows German while the choice is none: English is exported.
    runToEnd(settings.switchLocale(AppLocale::de));
    const QString dir = freshDir();
    struct Case {
        std::optional<AppLocale> choice;
        QString tag;
    };
    for (const Case& c :
        { Case { std::nullopt, "en" }, Case { AppLocale::en, "en" }, Case { AppLocale::de, "de" } }) {
        // The first two cases share the tag en and so write the same out-en.json; the second
        // export replaces the first.
        SaveDialog dialog(dir + QStringLiteral("/out-") + c.tag + QStringLiteral(".json"));
        runToEnd(exportTranslation(settings, c.choice, dialog.chooser()));
        EXPECT_EQ(dialog.suggested, QStringLiteral("Wendaro (") + c.tag + QStringLiteral(").json"));
        EXPECT_EQ(contents(*dialog.path), testing::readTranslationAsset(c.tag)) << c.tag.toStdString();
    }
    EXPECT_EQ(translationAssetName(AppLocale::zhHant), QStringLiteral("assets/i18n/zh-Hant.json"));
}

TEST(TranslationExport, ReplacesAnExistingFileAndWritesNothingWhenCancelled)
{
    LocaleSettings settings;
    const QString path = freshDir() + QStringLiteral("/mine.json");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    SaveDialog cancelled;
    runToEnd(exportTranslation(settings, AppLocale::fr, cancelled.chooser()));
    EXPECT_EQ(cancelled.asked, 1);
    EXPECT_EQ(contents(path), QByteArray(100000, 'x'));

    SaveDialog dialog(path);
    runToEnd(exportTranslation(settings, AppLocale::fr, dialog.chooser()));
    EXPECT_EQ(contents(path), testing::readTranslationAsset(QStringLiteral("fr")));
}

TEST(TranslationExport, AFailedWriteLeavesTheTargetAsItWasAndReachesTheCaller)
{
    LocaleSettings settings;
    const QString dir = freshDir();
    // The bytes are written in full to a temporary file; only renaming it over the target
    // fails here, as the target is a folder with something in it.
    const QString path = dir + QStringLiteral("/mine.json");
    ASSERT_TRUE(QDir().mkpath(path));
    {
        QFile inside(path + QStringLiteral("/keep"));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("earlier");
    }
    SaveDialog dialog(path);
    EXPECT_THROW(
        runToEnd(exportTranslation(settings, std::nullopt, dialog.chooser())), TranslationExportError);
    EXPECT_EQ(contents(path + QStringLiteral("/keep")), QByteArray("earlier"));
    // Hidden entries are listed too, so a temporary file left behind under a dotted name would
    // also show up here.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { "mine.json" });
}

TEST(TranslationExport, AFailingSaveDialogEndsQuietly)
{
    LocaleSettings settings;
    int asked = 0;
    SaveLocationChooser failing = [&asked](QString) -> QCoro::Task<std::optional<QString>> {
        ++asked;
        throw std::runtime_error("no portal");
        // Not reached, but the co_return makes the lambda a coroutine: the exception is then
        // stored in the task and comes out when the task is awaited, not at the call.
        co_return std::nullopt;
    };
    EXPECT_NO_THROW(runToEnd(exportTranslation(settings, AppLocale::de, failing)));
    EXPECT_EQ(asked, 1);
}

} // namespace
} // namespace wendaro
