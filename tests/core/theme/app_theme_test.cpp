/*
 * Checks how a seed colour is picked, how light and dark colour schemes and themes follow from it,
 * and when finished themes are reused. The seed goes through appColorScheme into the theme that
 * buildAppTheme returns, and buildAppThemeCached keeps such themes by their arguments. That cache
 * lives on between calls, so its test empties it first. The last test covers the choice between
 * the theme mode and the desktop's brightness.
 */
#include "core/theme/app_theme.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/tonal_palette.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

const ArgbColor kGreen { 0xFF2E7D32 };
const ArgbColor kOrange { 0xFFEF6C00 };

// Supplies a light scheme only, which is the one the seed is taken from.
OptionalDynamicColors systemColorsFrom(ArgbColor accent)
{
    return DynamicColors { colorSchemeFromSeed(accent, Brightness::light) };
}

double hueOf(ArgbColor color)
{
    return TonalPalette::fromColor(color).hue();
}

TEST(AppTheme, TheSeedIsTheChosenColourElseTheSystemSchemeElseTheProductBlue)
{
    const OptionalDynamicColors system = systemColorsFrom(kOrange);
    EXPECT_EQ(themeSeed(kGreen, system), kGreen);
    EXPECT_EQ(themeSeed(std::nullopt, std::nullopt), ArgbColor { 0xFF4E62C4 });
    // The primary of the scheme made from the accent, not the accent itself.
    EXPECT_EQ(themeSeed(std::nullopt, system), system->lightScheme.primary);
    // Makes sure the check above can tell the two apart: if both colours were equal, returning the
    // accent would pass as well.
    EXPECT_NE(system->lightScheme.primary, kOrange);
}

TEST(AppTheme, SchemesKeepTheSeedsHueWithNeutralSurfacesInBothBrightnesses)
{
    for (const ArgbColor seed : { kGreen, kOrange, ArgbColor { 0xFF4E62C4 } }) {
        const ColorScheme light = appColorScheme(Brightness::light, seed, std::nullopt);
        const ColorScheme dark = appColorScheme(Brightness::dark, seed, std::nullopt);
        // Only the hue has to match, and only nearly, because the scheme picks its own lightness
        // for the colour.
        EXPECT_NEAR(hueOf(light.primary), hueOf(seed), 3.0);
        EXPECT_NEAR(hueOf(dark.primary), hueOf(seed), 3.0);
        // The order flips with the brightness: the primary is darker than its container in the
        // light scheme and lighter in the dark one.
        EXPECT_LT(light.primary.toQColor().lightness(), light.primaryContainer.toQColor().lightness());
        EXPECT_GT(dark.primary.toQColor().lightness(), dark.primaryContainer.toQColor().lightness());
        // QColor counts lightness from 0 to 255, so these limits mean nearly white and nearly
        // black.
        EXPECT_GT(light.surface.toQColor().lightness(), 240);
        EXPECT_LT(dark.surface.toQColor().lightness(), 25);
        for (const ArgbColor grey :
            { light.surface, dark.surface, light.outline, dark.surfaceContainerHigh }) {
            // Equal red, green and blue mean a pure grey, without any tint from the seed.
            EXPECT_EQ(grey.red(), grey.green());
            EXPECT_EQ(grey.green(), grey.blue());
        }
    }
}

TEST(AppTheme, DarkThemeStylesItsButtonsDifferently)
{
    const auto light = buildAppTheme(Brightness::light, kGreen, std::nullopt, AppLocale::en);
    const auto dark = buildAppTheme(Brightness::dark, kGreen, std::nullopt, AppLocale::en);
    EXPECT_EQ(light->raisedButtonForeground, std::nullopt);
    EXPECT_EQ(dark->raisedButtonForeground, ArgbColor { 0xFFFFFFFF });
    EXPECT_EQ(light->floatingButtonBackground, light->colorScheme.primary);
    EXPECT_EQ(dark->floatingButtonBackground, dark->colorScheme.primaryContainer);
    EXPECT_EQ(light->buttonPaddingVertical, 16);
    // Passing false as the last argument halves the vertical padding to 8; left out, it gives the
    // 16 checked above.
    EXPECT_EQ(
        buildAppTheme(Brightness::light, kGreen, std::nullopt, AppLocale::en, false)->buttonPaddingVertical,
        8);
}

TEST(AppThemeCache, ServesEightKeysAndStartsAfreshOnTheNinth)
{
    clearAppThemeCache();
    const auto first = buildAppThemeCached(Brightness::light, kGreen, std::nullopt, AppLocale::en);
    EXPECT_EQ(buildAppThemeCached(Brightness::light, kGreen, std::nullopt, AppLocale::en), first);
    // Another language is another key, even where the font does not change.
    EXPECT_NE(buildAppThemeCached(Brightness::light, kGreen, std::nullopt, AppLocale::ja), first);
    // The two themes built so far, English and Japanese, plus these six colours make eight keys,
    // which still fit.
    for (quint32 step = 0; step < 6; ++step) {
        buildAppThemeCached(Brightness::dark, ArgbColor { 0xFF000000 + step }, std::nullopt, AppLocale::en);
    }
    EXPECT_EQ(appThemeCacheSize(), 8);
    // Asking for a known key while the cache is full returns the same object and clears nothing.
    EXPECT_EQ(buildAppThemeCached(Brightness::light, kGreen, std::nullopt, AppLocale::en), first);
    buildAppThemeCached(Brightness::dark, kOrange, std::nullopt, AppLocale::en);
    // The ninth key empties the cache and is then its only entry. The size is checked before the
    // next call, which adds a key again.
    EXPECT_EQ(appThemeCacheSize(), 1);
    EXPECT_NE(buildAppThemeCached(Brightness::light, kGreen, std::nullopt, AppLocale::en), first);
}

TEST(PlatformBrightness, TheThemeModeWinsOverTheDesktop)
{
    // The fixed modes are paired with the opposite desktop brightness, so an answer that just
    // passed the desktop's value on would fail. Only the system mode follows the desktop.
    EXPECT_EQ(brightnessFor(ThemePreference::dark, Brightness::light), Brightness::dark);
    EXPECT_EQ(brightnessFor(ThemePreference::light, Brightness::dark), Brightness::light);
    EXPECT_EQ(brightnessFor(ThemePreference::system, Brightness::dark), Brightness::dark);
    EXPECT_EQ(brightnessFor(ThemePreference::system, Brightness::light), Brightness::light);
}

} // namespace
} // namespace wendaro
