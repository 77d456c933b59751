/*
 * Adds the icon font file to the application's fonts and answers the family name to draw icons
 * with.
 */
#include "screens/common/icon_font.h"

#include "core/logging/logger.h"

#include <QFontDatabase>

namespace wendaro {

namespace {

const Logger kInitLog("Init");
const QString kIconFontFile
    = QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
const QString kIconFontFamily = QStringLiteral("Material Icons");

} // namespace

QString loadIconFont()
{
    // The initializer runs on the first call only, so a failed load is logged once, not tried
    // again, and its fallback name stays the answer.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(kIconFontFile);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            kInitLog.warning(QStringLiteral("The icon font cannot be loaded from ") + kIconFontFile);
            return kIconFontFamily;
        }
        return families.first();
    }();
    return family;
}

} // namespace wendaro
