#pragma once

namespace wendaro {

// How an announcement goes out: an exit announcement, a burst of repeats, and whether it
// may skip the spacing between unforced announcements.
struct AnnouncementOptions {
    bool exit = false;
    bool burst = false;
    bool force = false;
};

} // namespace wendaro
