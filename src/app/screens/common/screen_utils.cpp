/*
 * Bridges QML to the C++ screen helpers, turning loosely typed arguments into C++ types and layout
 * structs into maps with named keys. The icon font is loaded once, in the constructor, and its
 * name kept for the views; the other results are worked out at each call.
 */
#include "screens/common/screen_utils.h"

#include "screens/common/content_layout.h"
#include "screens/common/icon_font.h"
#include "screens/common/platform_tests.h"
#include "screens/common/screen_format.h"

namespace wendaro {

ScreenUtils::ScreenUtils(QObject* parent)
    : QObject(parent)
    , m_iconFont(loadIconFont())
{
}

bool ScreenUtils::desktop() const
{
    return isDesktop();
}

double ScreenUtils::maxContentWidth() const
{
    return kMaxContentWidth;
}

QString ScreenUtils::formatBytes(const QVariant& bytes) const
{
    // Tested before conversion because toLongLong would turn a missing value into 0 and show "0 B"
    // instead of the dash.
    if (!bytes.isValid() || bytes.isNull())
        return wendaro::formatBytes(std::nullopt);
    // The namespace must be spelled out, since the member of the same name hides the free
    // function.
    return wendaro::formatBytes(bytes.toLongLong());
}

QString ScreenUtils::formatDateTime(const QDateTime& time) const
{
    return wendaro::formatDateTime(time);
}

QString ScreenUtils::deviceTypeLabel(int type) const
{
    // The cast checks nothing; the called function does the range check and returns an empty
    // string for an unknown number.
    return wendaro::deviceTypeLabel(DeviceType(type));
}

bool ScreenUtils::isCompact(double width) const
{
    return isCompactWidth(width);
}

QVariantMap ScreenUtils::contentLayout(double width, double leftInset, double rightInset) const
{
    const ContentLayout layout = ContentLayout::fromWidth(width, QMarginsF(leftInset, 0, rightInset, 0));
    return { { QStringLiteral("contentWidth"), layout.contentWidth },
        { QStringLiteral("leftPadding"), layout.leftPadding },
        { QStringLiteral("rightPadding"), layout.rightPadding } };
}

QVariantMap ScreenUtils::bottomBarMetrics(
    double labelLineHeight, double keyboardInset, double bottomViewPadding) const
{
    const BottomBarMetrics metrics
        = BottomBarMetrics::from(labelLineHeight, keyboardInset, bottomViewPadding);
    return { { QStringLiteral("barHeight"), metrics.barHeight },
        { QStringLiteral("bottomGap"), metrics.bottomGap } };
}

QString ScreenUtils::glyph(int codePoint) const
{
    // Going through UCS-4 also covers code points above 0xffff, which take two QChars.
    const char32_t point = char32_t(codePoint);
    return QString::fromUcs4(&point, 1);
}

} // namespace wendaro
