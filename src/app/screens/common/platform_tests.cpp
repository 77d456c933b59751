/*
 * Platform tests settled at compile time by currentPlatform, which isPlatformIn looks up in a
 * given list. Every target that is neither macOS nor Windows counts as linux_, so android and ios
 * are never returned.
 */
#include "screens/common/platform_tests.h"

#include <algorithm>

namespace wendaro {

AppPlatform currentPlatform()
{
#if defined(Q_OS_MACOS) || defined(__APPLE__)
    return AppPlatform::macos;
#elif defined(_WIN32)
    return AppPlatform::windows;
#else
    return AppPlatform::linux_;
#endif
}

bool isPlatformIn(std::initializer_list<AppPlatform> platforms)
{
    return std::find(platforms.begin(), platforms.end(), currentPlatform()) != platforms.end();
}

bool isDesktop()
{
    return isPlatformIn({ AppPlatform::linux_, AppPlatform::windows, AppPlatform::macos });
}

bool isDesktopOs()
{
    return isPlatformIn({ AppPlatform::windows, AppPlatform::macos, AppPlatform::linux_ });
}

} // namespace wendaro
