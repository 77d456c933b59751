/*
 * Builds the application's theme from brightness, accent colour and locale, and keeps recent
 * results for reuse. One seed colour is chosen first, the whole colour scheme is derived from it,
 * and the button and bar colours are picked from that scheme. The cache is a plain static list
 * without a lock, so its functions must be called from one thread.
 */
#include "core/theme/app_theme.h"

#include <QList>

namespace wendaro {

namespace {

constexpr qsizetype kThemeCacheCapacity = 8;

// Holds every input that buildAppThemeCached varies. The desktop flag is missing because that
// function leaves it at its default; an input added there must be added here as well, or themes
// built for different inputs would be mixed up.
struct ThemeKey {
    Brightness brightness;
    std::optional<ArgbColor> primaryColor;
    OptionalDynamicColors dynamicColors;
    AppLocale locale;
    bool operator==(const ThemeKey&) const = default;
};

QList<std::pair<ThemeKey, std::shared_ptr<const AppTheme>>>& themeCache()
{
    static QList<std::pair<ThemeKey, std::shared_ptr<const AppTheme>>> cache;
    return cache;
}

std::optional<QString> fontFamilyFor([[maybe_unused]] AppLocale locale)
{
#if defined(Q_OS_WIN)
    switch (locale) {
    case AppLocale::ja:
        return QStringLiteral("Yu Gothic UI");
    case AppLocale::ko:
        return QStringLiteral("Malgun Gothic");
    case AppLocale::zhHans:
        return QStringLiteral("Microsoft YaHei UI");
    case AppLocale::zhHant:
        return QStringLiteral("Microsoft JhengHei UI");
    default:
        return QStringLiteral("Segoe UI Variable Display");
    }
#else
    // Elsewhere the locale plays no part in the font, and the family is left unset.
    return std::nullopt;
#endif
}

} // namespace

ArgbColor themeSeed(std::optional<ArgbColor> primaryColor, const OptionalDynamicColors& dynamicColors)
{
    // The user's own colour wins over the desktop's, and the built-in seed is the last resort. Of
    // the desktop's scheme only the primary is used; the other colours are derived again from it.
    if (primaryColor) {
        return *primaryColor;
    }
    if (dynamicColors) {
        return dynamicColors->lightScheme.primary;
    }
    return ArgbColor { kDefaultSeedColor };
}

ColorScheme appColorScheme(
    Brightness brightness, std::optional<ArgbColor> primaryColor, const OptionalDynamicColors& dynamicColors)
{
    return colorSchemeFromSeed(themeSeed(primaryColor, dynamicColors), brightness);
}

std::shared_ptr<const AppTheme> buildAppTheme(Brightness brightness, std::optional<ArgbColor> primaryColor,
    const OptionalDynamicColors& dynamicColors, AppLocale locale, bool desktop)
{
    auto theme = std::make_shared<AppTheme>();
    theme->colorScheme = appColorScheme(brightness, primaryColor, dynamicColors);
    theme->fontFamily = fontFamilyFor(locale);
    theme->buttonPaddingVertical = desktop ? 16 : 8;
    const ColorScheme& scheme = theme->colorScheme;
    // Only the dark theme overrides the raised button's foreground; in the light one the field
    // keeps its initial value.
    if (brightness == Brightness::dark) {
        theme->raisedButtonForeground = ArgbColor { 0xFFFFFFFF };
        theme->floatingButtonBackground = scheme.primaryContainer;
        theme->floatingButtonForeground = scheme.onPrimaryContainer;
    } else {
        theme->floatingButtonBackground = scheme.primary;
        theme->floatingButtonForeground = scheme.onPrimary;
    }
    theme->barBackground = scheme.surfaceContainerHigh;
    return theme;
}

std::shared_ptr<const AppTheme> buildAppThemeCached(Brightness brightness,
    std::optional<ArgbColor> primaryColor, const OptionalDynamicColors& dynamicColors, AppLocale locale)
{
    const ThemeKey key { brightness, primaryColor, dynamicColors, locale };
    auto& cache = themeCache();
    // A linear search will do, as the list never grows beyond kThemeCacheCapacity entries.
    for (const auto& [cachedKey, theme] : cache) {
        if (cachedKey == key) {
            return theme;
        }
    }
    // When full, the cache is emptied instead of dropping its oldest entry: the ninth distinct key
    // leaves a list of one. Themes still in use survive, since their holders share ownership.
    if (cache.size() >= kThemeCacheCapacity) {
        cache.clear();
    }
    auto theme = buildAppTheme(brightness, primaryColor, dynamicColors, locale);
    cache.append({ key, theme });
    return theme;
}

qsizetype appThemeCacheSize()
{
    return themeCache().size();
}

void clearAppThemeCache()
{
    themeCache().clear();
}

} // namespace wendaro
