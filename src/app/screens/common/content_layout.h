#pragma once

#include <QMarginsF>

namespace wendaro {

// Below this width the layout is compact.
inline constexpr double kCompactWidth = 700;
// A page's content column is never wider.
inline constexpr double kMaxContentWidth = 500;

// The horizontal geometry of a page's content column: at most 500 wide, centred in what the
// base padding leaves.
struct ContentLayout {
    double contentWidth = kMaxContentWidth;
    double leftPadding = 0;
    double rightPadding = 0;

    // An infinite or unknown width gives the full column beside the base padding.
    static ContentLayout fromWidth(double width, QMarginsF basePadding = {});
    // Left and right at least `minimumHorizontal`, then `extra` more on each side.
    QMarginsF padding(double extra, double top = 0, double bottom = 0, double minimumHorizontal = 0) const;
    bool operator==(const ContentLayout&) const = default;
};

// Whether a screen of this width lays out compactly; a width that is not a number is not.
bool isCompactWidth(double width);

// A page's bottom action bar: the bar's height fits one line of its label with 32 to spare
// (at least 48), the gap keeps it above the keyboard or the system's bottom inset.
struct BottomBarMetrics {
    double barHeight = 48;
    double bottomGap = 16;

    static BottomBarMetrics from(double labelLineHeight, double keyboardInset, double bottomViewPadding);
    bool operator==(const BottomBarMetrics&) const = default;
};

// Only the view padding on the side away from the side bar.
QMarginsF sideInsetsAwayFromNav(QMarginsF viewPadding, bool rightToLeft);

} // namespace wendaro
