#pragma once

#include <functional>

namespace wendaro {

// Lets the moving figures of a transfer (progress, speed, time left) reach the screen a few
// times a second instead of at every report: a person reads them no faster, and each shown
// change costs a frame. A change waits for the next beat of one clock that all pacers of the
// process share, so that views that move together draw in one frame: after a quiet spell the
// beat comes as soon as the event loop is back, then every 100 ms while changes come. A final
// change (done, failed, 100 %) does not wait.
class FigurePacer {
public:
    // Time between two beats.
    static constexpr int kIntervalMs = 100;

    // `show` puts the latest figures on screen; it runs on the event loop of the caller.
    explicit FigurePacer(std::function<void()> show);
    ~FigurePacer();
    FigurePacer(const FigurePacer&) = delete;
    FigurePacer& operator=(const FigurePacer&) = delete;

    // New figures are ready: shown at the next beat (only the newest of those offered
    // meanwhile).
    void offer();
    // Figures that must not wait: shown now; a change still waiting is taken along.
    void showNow();
    bool pending() const { return m_pending; }

private:
    friend class FigureBeat;
    void beat();

    std::function<void()> m_show;
    bool m_pending = false;
};

} // namespace wendaro
