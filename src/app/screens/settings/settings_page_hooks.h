#pragma once

#include "core/providers/provider_container.h"

#include <functional>

namespace wendaro {

// What the settings page reaches in other parts of the application: the pages of other
// areas it opens, and the tray and window frame it refreshes. Each does nothing until the application assigns
// it on the container's object.
struct SettingsPageHooks {
    // The welcome flow again, closed by its own last step.
    std::function<void()> openWelcomeAgain = [] {};
    // Rebuilds the tray's menu in the current language.
    std::function<void()> initTray = [] {};
    // Lets the window frame follow the theme's brightness.
    std::function<void()> applyThemeBrightness = [] {};
};

inline const Provider<SettingsPageHooks> settingsPageHooksProvider { "settingsPageHooksProvider",
    [](ProviderContainer&) { return std::make_shared<SettingsPageHooks>(); } };

} // namespace wendaro
