#pragma once

#include "core/records/record.h"
#include "core/settings/argb_color.h"
#include "core/theme/brightness.h"

namespace wendaro {

// The colour roles of one brightness, generated from a seed colour.
struct ColorScheme {
    WENDARO_RECORD(ColorScheme)
    Brightness brightness = Brightness::light;
    ArgbColor primary;
    ArgbColor onPrimary;
    ArgbColor primaryContainer;
    ArgbColor onPrimaryContainer;
    ArgbColor secondary;
    ArgbColor onSecondary;
    ArgbColor secondaryContainer;
    ArgbColor onSecondaryContainer;
    ArgbColor tertiary;
    ArgbColor onTertiary;
    ArgbColor error;
    ArgbColor onError;
    ArgbColor surface;
    ArgbColor onSurface;
    ArgbColor onSurfaceVariant;
    ArgbColor surfaceContainerHigh;
    ArgbColor outline;
    ArgbColor outlineVariant;

    static auto fields()
    {
        return std::tuple { field("brightness", &ColorScheme::brightness),
            field("primary", &ColorScheme::primary), field("onPrimary", &ColorScheme::onPrimary),
            field("primaryContainer", &ColorScheme::primaryContainer),
            field("onPrimaryContainer", &ColorScheme::onPrimaryContainer),
            field("secondary", &ColorScheme::secondary), field("onSecondary", &ColorScheme::onSecondary),
            field("secondaryContainer", &ColorScheme::secondaryContainer),
            field("onSecondaryContainer", &ColorScheme::onSecondaryContainer),
            field("tertiary", &ColorScheme::tertiary), field("onTertiary", &ColorScheme::onTertiary),
            field("error", &ColorScheme::error), field("onError", &ColorScheme::onError),
            field("surface", &ColorScheme::surface), field("onSurface", &ColorScheme::onSurface),
            field("onSurfaceVariant", &ColorScheme::onSurfaceVariant),
            field("surfaceContainerHigh", &ColorScheme::surfaceContainerHigh),
            field("outline", &ColorScheme::outline), field("outlineVariant", &ColorScheme::outlineVariant) };
    }
};

// The scheme of the brightness for a seed: tonal palettes with the seed as the primary key
// colour, secondary and tertiary derived from it, neutral greys for surfaces and outlines,
// roles taken at the standard light and dark tones.
ColorScheme colorSchemeFromSeed(ArgbColor seed, Brightness brightness);

} // namespace wendaro
