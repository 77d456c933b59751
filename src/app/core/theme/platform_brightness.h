#pragma once

#include "core/settings/theme_preference.h"
#include "core/theme/brightness.h"

namespace wendaro {

// The desktop's light or dark appearance, as its palette shows it (dark when the window
// colour is dark).
Brightness platformBrightness();

// dark and light as chosen; system follows the desktop.
Brightness brightnessFor(ThemePreference mode, Brightness platform);

} // namespace wendaro
