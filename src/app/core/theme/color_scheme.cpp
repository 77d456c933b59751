/*
 * Turns one seed colour into a full set of colour roles. The seed is reduced to hue and chroma,
 * palettes are set up from these and from fixed values, and each role then picks a tone from one
 * palette by brightness. No state is kept, so the result depends on the arguments alone.
 */
#include "core/theme/color_scheme.h"

#include "core/theme/tonal_palette.h"

#include <algorithm>
#include <cmath>

namespace wendaro {

namespace {

struct Palettes {
    TonalPalette primary, secondary, tertiary, neutral, error;
};

Palettes palettesFor(ArgbColor seed)
{
    const TonalPalette key = TonalPalette::fromColor(seed);
    // The primary chroma is raised to at least 48, so a greyish seed still gives a visible accent:
    // 10 becomes 48, 70 stays 70. The tertiary hue is turned by 60 degrees and wrapped, so 330
    // gives 30.
    return { TonalPalette(key.hue(), std::max(key.chroma(), 48.0)), TonalPalette(key.hue(), 16.0),
        TonalPalette(std::fmod(key.hue() + 60.0, 360.0), 24.0), TonalPalette(0, 0),
        TonalPalette(25.0, 84.0) };
}

// One role: the tone in a light scheme and in a dark one.
struct Tones {
    double light, dark;
};

ArgbColor role(const TonalPalette& palette, Tones tones, Brightness brightness)
{
    return palette.tone(brightness == Brightness::light ? tones.light : tones.dark);
}

} // namespace

ColorScheme colorSchemeFromSeed(ArgbColor seed, Brightness brightness)
{
    const Palettes p = palettesFor(seed);
    const Brightness b = brightness;
    ColorScheme scheme;
    scheme.brightness = b;
    // The pairs belong together: 40 against 100 in light and 80 against 20 in dark both keep text
    // 60 tones from its background.
    scheme.primary = role(p.primary, { 40, 80 }, b);
    scheme.onPrimary = role(p.primary, { 100, 20 }, b);
    scheme.primaryContainer = role(p.primary, { 90, 30 }, b);
    scheme.onPrimaryContainer = role(p.primary, { 10, 90 }, b);
    scheme.secondary = role(p.secondary, { 40, 80 }, b);
    scheme.onSecondary = role(p.secondary, { 100, 20 }, b);
    scheme.secondaryContainer = role(p.secondary, { 90, 30 }, b);
    scheme.onSecondaryContainer = role(p.secondary, { 10, 90 }, b);
    scheme.tertiary = role(p.tertiary, { 40, 80 }, b);
    scheme.onTertiary = role(p.tertiary, { 100, 20 }, b);
    scheme.error = role(p.error, { 40, 80 }, b);
    scheme.onError = role(p.error, { 100, 20 }, b);
    scheme.surface = role(p.neutral, { 98, 6 }, b);
    scheme.onSurface = role(p.neutral, { 10, 90 }, b);
    scheme.onSurfaceVariant = role(p.neutral, { 30, 80 }, b);
    scheme.surfaceContainerHigh = role(p.neutral, { 92, 17 }, b);
    scheme.outline = role(p.neutral, { 50, 60 }, b);
    scheme.outlineVariant = role(p.neutral, { 80, 30 }, b);
    return scheme;
}

} // namespace wendaro
