#pragma once

#include <QString>

namespace wendaro {

// Every duration and curve the screens animate with, so that a page opened from two places,
// or a fade drawn by two views, moves alike.

// A cubic curve from (0, 0) to (1, 1) through two control points, as animations take it.
struct CubicCurve {
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;
    bool operator==(const CubicCurve&) const = default;
};

inline constexpr CubicCurve kLinearCurve { 0, 0, 1, 1 };
inline constexpr CubicCurve kEaseOutCurve { 0, 0, 0.58, 1 };
inline constexpr CubicCurve kEaseInOutCurve { 0.42, 0, 0.58, 1 };
inline constexpr CubicCurve kFastOutSlowInCurve { 0.4, 0, 0.2, 1 };

// A timed change of some view property: how long, along which curve.
struct Motion {
    int durationMs = 0;
    CubicCurve curve = kLinearCurve;
    bool operator==(const Motion&) const = default;
};

// How a page comes in over the ones below it.
struct RouteTransition {
    enum class Style {
        // Shown at once: the desktop's way for pages that are part of the frame.
        immediate,
        // Rises from the bottom edge.
        slideUp,
        // Slides in from the end edge (the right, the left in a right-to-left language).
        slideFromEnd,
    };
    Style style = Style::immediate;
    Motion motion;
    bool operator==(const RouteTransition&) const = default;
};

// The file browser, from the Browse and the Recent tabs; also the shared-folders page the
// Browse tab asks for when this computer shares nothing yet.
inline constexpr RouteTransition kRisingPageTransition { RouteTransition::Style::slideUp,
    { 300, kLinearCurve } };
// The welcome flow opened again from the settings.
inline constexpr RouteTransition kWelcomeAgainTransition { RouteTransition::Style::slideFromEnd,
    { 300, kFastOutSlowInCurve } };
// The shared-folders page the welcome flow asks for before it finishes.
inline constexpr RouteTransition kWelcomeSharedFoldersTransition { RouteTransition::Style::slideFromEnd,
    { 350, kFastOutSlowInCurve } };

// The transition of a page whose opener names none, by the page's view; immediate for every
// page not listed.
RouteTransition pageTransitionFor(const QString& view);

// The first-start welcome fading away from over the home shell.
inline constexpr Motion kWelcomeFadeOut { 500, kEaseInOutCurve };
// A paired device's row lifted while it is dragged by its handle, and set down again.
inline constexpr Motion kDragLift { 250, kEaseInOutCurve };
// The elevation of a lifted row.
inline constexpr double kDragLiftElevation = 6;
// A dialog whose content grows or shrinks (the paired device dialog's name editor).
inline constexpr Motion kDialogResize { 200, kEaseInOutCurve };
// The Browse tab's placeholder card coming or going while cards are listed.
inline constexpr Motion kPlaceholderSwitch { 350, kFastOutSlowInCurve };
// The Browse tab's section of hidden devices opening or closing.
inline constexpr Motion kHiddenSectionFade { 500, kLinearCurve };
// After the hidden section opened: the wait, then the scroll to the end of the list.
inline constexpr int kShowMoreScrollDelayMs = 200;
inline constexpr Motion kShowMoreScroll { 700, kEaseOutCurve };

} // namespace wendaro
