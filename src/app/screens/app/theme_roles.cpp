/*
 * Fills ThemeRoles from a colour scheme. The tonal roles take one of two tones, by the scheme's
 * brightness, from an error palette, a grey one and one built on the scheme's primary. The
 * elevated surfaces are blended afterwards by overlay() and read surfaceTint and surfaceContainer
 * back from the same struct, so those two must be set before them.
 */
#include "screens/app/theme_roles.h"

#include "core/theme/tonal_palette.h"

#include <algorithm>

namespace wendaro {

namespace {

constexpr double kElevation3TintOpacity = 0.08;

QColor tone(const TonalPalette& palette, double light, double dark, Brightness brightness)
{
    return palette.tone(brightness == Brightness::light ? light : dark).toQColor();
}

} // namespace

QColor overlay(const QColor& base, const QColor& tint, double opacity)
{
    // Adding 0.5 before the cut to int rounds to the nearest step: 255 under 78 at 0.08 gives
    // 240.84, then 241.34, so 241. This holds for opacities from 0 to 1, where the result cannot
    // be negative.
    const auto mix = [opacity](int under, int over) { return int(under + (over - under) * opacity + 0.5); };
    return QColor(mix(base.red(), tint.red()), mix(base.green(), tint.green()), mix(base.blue(), tint.blue()),
        base.alpha());
}

ThemeRoles themeRolesFor(const ColorScheme& scheme)
{
    const Brightness b = scheme.brightness;
    const TonalPalette key = TonalPalette::fromColor(scheme.primary);
    // A dull primary is raised to chroma 48 and a stronger one keeps its own: 30 becomes 48, 60
    // stays 60.
    const TonalPalette primary(key.hue(), std::max(key.chroma(), 48.0));
    // With chroma 0 the tones are greys, whatever the hue.
    const TonalPalette neutral(0, 0);
    const TonalPalette error(25.0, 84.0);
    ThemeRoles roles;
    roles.errorContainer = tone(error, 90, 30, b);
    roles.onErrorContainer = tone(error, 10, 90, b);
    roles.surfaceContainerLow = tone(neutral, 96, 10, b);
    roles.surfaceContainer = tone(neutral, 94, 12, b);
    roles.surfaceContainerHighest = tone(neutral, 90, 22, b);
    roles.inverseSurface = tone(neutral, 20, 90, b);
    roles.onInverseSurface = tone(neutral, 95, 20, b);
    roles.inversePrimary = tone(primary, 80, 40, b);
    roles.surfaceTint = scheme.primary.toQColor();
    roles.shadow = QColor(Qt::black);
    roles.scrim = QColor(0, 0, 0, b == Brightness::light ? 82 : 128);
    roles.elevatedSurface = overlay(scheme.surface.toQColor(), roles.surfaceTint, kElevation3TintOpacity);
    roles.elevatedSecondaryContainer
        = overlay(scheme.secondaryContainer.toQColor(), roles.surfaceTint, kElevation3TintOpacity);
    roles.elevatedSurfaceContainer
        = overlay(roles.surfaceContainer, roles.surfaceTint, kElevation3TintOpacity);
    QColor muted = scheme.onSurface.toQColor();
    muted.setAlphaF(0.5f);
    roles.mutedText = muted;
    return roles;
}

} // namespace wendaro
