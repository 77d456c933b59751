#pragma once

#include "screens/app/shown_application.h"

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <QQuickWindow>
#include <vector>

namespace wendaro::testing {

// A page or dialog of the application as a person opens it and then leaves it alone.
struct IdleScreen {
    const char* name;
    // Opens it in the application.
    std::function<void(ShownApplication&)> open;
    // An item that is drawn once it is open.
    const char* shownItem;
    // Shown over the first start's welcome pages rather than over the home shell.
    bool firstStart = false;
};
// Named in the tests' output by its name.
inline void PrintTo(const IdleScreen& screen, std::ostream* out)
{
    *out << screen.name;
}

// Every page, tab and dialog that opens without a peer, each in a state that does not change
// by itself: a listing answered, a history and an upload that receives nothing.
const std::vector<IdleScreen>& idleScreens();

// A page or tab on which a transfer moves: `open` shows it with the transfer started, and
// `step` reports the transfer's next progress (the test calls it every 50 ms).
struct MovingScreen {
    const char* name;
    std::function<void(ShownApplication&)> open;
    const char* shownItem;
    std::function<void(ShownApplication&, int step)> step;
};
inline void PrintTo(const MovingScreen& screen, std::ostream* out)
{
    *out << screen.name;
}

// Every view that shows a transfer's progress: the upload page's card and rings, the Recent
// tab's card of an upload a paired device sends here, the browser's download rows and tiles.
const std::vector<MovingScreen>& movingScreens();

// Waits until a quarter of a second passes without a frame: entrances and fades are over.
// At most 10 s, so that a screen that never stops drawing is measured all the same.
void waitUntilStill(QQuickWindow& window);
// The frames `window` draws in `span`.
int framesDrawnIn(QQuickWindow& window, std::chrono::milliseconds span);

} // namespace wendaro::testing
