/*
 * Builds a theme model on a settings notifier and checks that it takes its first values from the
 * store, then follows what is set through the notifier, with a count of its change signals.
 */
#include "core/persistence/store_test_support.h"
#include "core/theme/tonal_palette.h"
#include "screens/app/theme_model.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace wendaro {
namespace {

using testing::failureOf;

TEST(ThemeModel, FollowsTheStoredAccentColourAndThemeMode)
{
    auto persistence = std::make_shared<PersistenceService>(testing::freshStore());
    ASSERT_FALSE(failureOf(persistence->writeThemeMode(ThemePreference::light)));
    SettingsNotifier settings(persistence);
    ThemeModel model(settings, std::nullopt);
    QSignalSpy changes(&model, &ThemeModel::changed);
    EXPECT_FALSE(model.dark());
    EXPECT_GT(model.surface().lightness(), 240);
    // Only the hue is compared, within 3.0, so the primary colour may differ from the accent in
    // lightness or saturation.
    const double defaultHue = TonalPalette::fromColor(ArgbColor::fromQColor(model.primary())).hue();
    EXPECT_NEAR(defaultHue, TonalPalette::fromColor(ArgbColor { 0xFF4E62C4 }).hue(), 3.0);

    ASSERT_FALSE(failureOf(settings.setThemeMode(ThemePreference::dark)));
    EXPECT_TRUE(model.dark());
    EXPECT_LT(model.surface().lightness(), 25);
    EXPECT_GT(model.onSurface().lightness(), 200);

    const ArgbColor green { 0xFF2E7D32 };
    ASSERT_FALSE(failureOf(settings.setPrimaryColor(green)));
    EXPECT_NEAR(TonalPalette::fromColor(ArgbColor::fromQColor(model.primary())).hue(),
        TonalPalette::fromColor(green).hue(), 3.0);
    // One signal for dark mode and one for the green accent. The light mode was stored before the
    // spy was attached, so it does not count.
    EXPECT_EQ(changes.count(), 2);

    // Settings that do not touch the theme leave it alone.
    ASSERT_FALSE(failureOf(settings.setGridView(true)));
    EXPECT_EQ(changes.count(), 2);
}

} // namespace
} // namespace wendaro
