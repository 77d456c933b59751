#pragma once

#include "core/theme/color_scheme.h"

#include <QColor>

namespace wendaro {

// The colour roles the pages draw with beyond those the theme's scheme holds: taken from the
// same palettes at the standard tones, and the elevation-3 tinted surfaces.
struct ThemeRoles {
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHighest;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
    QColor surfaceTint;
    QColor shadow;
    // Laid over the page behind a modal dialog or sheet: it darkens the page in both themes.
    QColor scrim;
    QColor elevatedSurface;
    QColor elevatedSecondaryContainer;
    QColor elevatedSurfaceContainer;
    QColor mutedText;
};

ThemeRoles themeRolesFor(const ColorScheme& scheme);

// `tint` laid over `base` at `opacity`, as the surface tint is for an elevation.
QColor overlay(const QColor& base, const QColor& tint, double opacity);

} // namespace wendaro
