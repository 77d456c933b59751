/*
 * Works out the numbers a page is laid out with: column width and side padding, compact or not,
 * bottom bar size and the inset left beside the side bar. The functions keep no state, so equal
 * inputs give equal results.
 */
#include "screens/common/content_layout.h"

#include <algorithm>
#include <cmath>

namespace wendaro {

ContentLayout ContentLayout::fromWidth(double width, QMarginsF basePadding)
{
    const bool known = std::isfinite(width);
    const double available
        = known ? std::max(0.0, width - basePadding.left() - basePadding.right()) : kMaxContentWidth;
    // Width 800 with 20 on each side leaves 760: the column takes 500, each side gets 130 more,
    // and both paddings become 150.
    const double content = std::min(available, kMaxContentWidth);
    const double side = std::max(0.0, (available - content) / 2);
    return { content, basePadding.left() + side, basePadding.right() + side };
}

QMarginsF ContentLayout::padding(double extra, double top, double bottom, double minimumHorizontal) const
{
    return { std::max(leftPadding, minimumHorizontal) + extra, top,
        std::max(rightPadding, minimumHorizontal) + extra, bottom };
}

bool isCompactWidth(double width)
{
    return !std::isnan(width) && width < kCompactWidth;
}

BottomBarMetrics BottomBarMetrics::from(
    double labelLineHeight, double keyboardInset, double bottomViewPadding)
{
    // A label line of 20 gives a bar of 52.
    return { std::max(48.0, std::ceil(labelLineHeight + 32)),
        keyboardInset > bottomViewPadding ? 8.0 : std::max(16.0, bottomViewPadding) };
}

QMarginsF sideInsetsAwayFromNav(QMarginsF viewPadding, bool rightToLeft)
{
    return rightToLeft ? QMarginsF(viewPadding.left(), 0, 0, 0) : QMarginsF(0, 0, viewPadding.right(), 0);
}

} // namespace wendaro
