#pragma once

#include "core/settings/app_locale.h"
#include "core/settings/argb_color.h"
#include "core/theme/color_scheme.h"
#include "core/theme/dynamic_colors.h"

#include <memory>
#include <optional>
#include <QString>

namespace wendaro {

inline constexpr quint32 kDefaultSeedColor = 0xFF4E62C4;

// What the views style themselves with.
struct AppTheme {
    ColorScheme colorScheme;
    std::optional<QString> fontFamily; // none: the toolkit's default
    double visualDensity = -1; // compact, both directions
    int buttonPaddingHorizontal = 16;
    int buttonPaddingVertical = 16;
    // Raised buttons' text and icons.
    std::optional<ArgbColor> raisedButtonForeground;
    ArgbColor floatingButtonBackground;
    ArgbColor floatingButtonForeground;
    // Navigation rail and bars.
    ArgbColor barBackground;
};

// The accent the user chose, else the primary colour of the system's scheme, else the
// product's blue.
ArgbColor themeSeed(std::optional<ArgbColor> primaryColor, const OptionalDynamicColors& dynamicColors);

ColorScheme appColorScheme(
    Brightness brightness, std::optional<ArgbColor> primaryColor, const OptionalDynamicColors& dynamicColors);

std::shared_ptr<const AppTheme> buildAppTheme(Brightness brightness, std::optional<ArgbColor> primaryColor,
    const OptionalDynamicColors& dynamicColors, AppLocale locale, bool desktop = true);

// The same inputs answer the same theme object; generating palettes is costly and the view
// asks on every rebuild. Holds at most eight themes and starts afresh when a ninth is needed.
std::shared_ptr<const AppTheme> buildAppThemeCached(Brightness brightness,
    std::optional<ArgbColor> primaryColor, const OptionalDynamicColors& dynamicColors, AppLocale locale);

qsizetype appThemeCacheSize();
void clearAppThemeCache();

} // namespace wendaro
