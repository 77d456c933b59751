/*
 * Maps a view's exact, case-sensitive name to its opening transition; other names get the default,
 * immediate with zero duration.
 */
#include "screens/common/motion.h"

namespace wendaro {

RouteTransition pageTransitionFor(const QString& view)
{
    if (view == QLatin1String("FileBrowserPage") || view == QLatin1String("SharedFoldersPage"))
        return kRisingPageTransition;
    if (view == QLatin1String("WelcomePage"))
        return kWelcomeAgainTransition;
    return {};
}

} // namespace wendaro
