/*
 * Decides between light and dark from the user's preference and the desktop's palette.
 */
#include "core/theme/platform_brightness.h"

#include <QGuiApplication>
#include <QPalette>

namespace wendaro {

Brightness platformBrightness()
{
    // Lightness runs from 0 to 255, so 127 counts as dark and 128 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark
                                                                                : Brightness::light;
}

Brightness brightnessFor(ThemePreference mode, Brightness platform)
{
    switch (mode) {
    case ThemePreference::dark:
        return Brightness::dark;
    case ThemePreference::light:
        return Brightness::light;
    case ThemePreference::system:
        break;
    }
    return platform;
}

} // namespace wendaro
