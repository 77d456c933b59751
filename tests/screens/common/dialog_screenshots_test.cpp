#include "screens/common/confirm_dialog.h"
#include "screens/common/confirm_sheet.h"
#include "screens/common/overwrite_conflict_dialog.h"
#include "screens/common/text_prompt_dialog.h"
#include "screens/support/view_harness.h"
#include "support/test_env.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSet>

namespace wendaro {
namespace {

using testing::distinctColours;

using testing::ViewHarness;

struct Shot {
    const char* name;
    std::function<void(AppNavigator&)> open;
    const char* readyItem;
};

// On a real X server only (tests/shell/dialog_screenshots_test.sh): the pictures go to the
// folder the script names.
TEST(DialogScreenshots, TheDialogsDrawInBothThemesAndInBothDirections)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    const std::vector<Shot> shots {
        { "confirm_dialog",
            [](AppNavigator& navigator) {
                const auto texts = currentTranslations();
                auto asked = showConfirmDialog(
                    navigator, texts->history().confirmClear(), texts->common().cannotBeUndone());
                Q_UNUSED(asked);
            },
            "okButton" },
        { "text_prompt",
            [](AppNavigator& navigator) {
                const auto texts = currentTranslations();
                auto asked = showTextPrompt(navigator,
                    { texts->common().rename(), QStringLiteral("report.final.pdf"), texts->common().newName(),
                        false, true });
                Q_UNUSED(asked);
            },
            "promptField" },
        { "overwrite_conflict",
            [](AppNavigator& navigator) {
                auto asked = showOverwriteConflictDialog(navigator, QStringLiteral("holiday.jpg\nnotes.txt"));
                Q_UNUSED(asked);
            },
            "yesButton" },
        { "pair_sheet",
            [](AppNavigator& navigator) {
                const auto texts = currentTranslations();
                auto asked = showConfirmSheet(navigator,
                    { texts->pairing().confirmPairWith(QStringLiteral("Studio-PC")),
                        texts->pairing().requestHelp(), texts->pairing().sendRequest(), false });
                Q_UNUSED(asked);
            },
            "actionButton" },
    };
    for (const bool dark : { false, true }) {
        for (const char* tag : { "en", "ar" }) {
            ViewHarness harness({ dark, QString::fromLatin1(tag), QSize(600, 500) });
            for (const Shot& shot : shots) {
                const QString name = QStringLiteral("%1_%2_%3.png")
                                         .arg(QLatin1String(shot.name),
                                             QLatin1String(dark ? "dark" : "light"), QLatin1String(tag));
                SCOPED_TRACE(name.toStdString());
                shot.open(harness.navigator());
                ASSERT_TRUE(harness.waitFor(QString::fromLatin1(shot.readyItem)));
                const QImage image = harness.window().grabWindow();
                ASSERT_FALSE(image.isNull());
                EXPECT_EQ(image.size(), QSize(600, 500) * harness.window().devicePixelRatio());
                EXPECT_GT(distinctColours(image), 20);
                EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
                const QStringList unreadable
                    = harness.unreadableTexts(image, QString::fromLatin1(shot.readyItem));
                EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
                harness.navigator().dismissAll();
                QCoreApplication::processEvents();
            }
        }
    }
}

} // namespace
} // namespace wendaro
