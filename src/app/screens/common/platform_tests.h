#pragma once

#include <initializer_list>

namespace wendaro {

enum class AppPlatform { android, ios, linux_, macos, windows };

// The platform the application was built for.
AppPlatform currentPlatform();
bool isPlatformIn(std::initializer_list<AppPlatform> platforms);
// Desktop layouts, tray and window behaviour, pickers and download limits.
bool isDesktop();
// The same test for the host's pair handler and the tray set-up.
bool isDesktopOs();

} // namespace wendaro
