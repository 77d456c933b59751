/*
 * Picks the icon file by testing the needed pixels against rising sizes.
 */
#include "screens/app/app_icon_asset.h"

namespace wendaro {

QString appIconAssetFor(double devicePixelRatio)
{
    // A ratio of 1.5 needs 384 pixels and gets the 512 image.
    const double pixels = 256 * devicePixelRatio;
    if (pixels <= 256) {
        return QStringLiteral("assets/img/app_icon-256.png");
    }
    if (pixels <= 512) {
        return QStringLiteral("assets/img/app_icon-512.png");
    }
    // NaN fails both comparisons and ends here.
    return QStringLiteral("assets/img/app_icon-1024.png");
}

} // namespace wendaro
