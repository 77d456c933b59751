#pragma once

// Time bounds that the product keeps on an idle machine, checked as they are there and
// stretched on a busy one: a test must never fail only because its processes waited for a
// core while other builds and tests ran.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

namespace wendaro::testing {

// How many times slower than on an idle machine a process runs now: the tasks that want a
// core per core, the larger of the count at this moment and the last minute's average. At
// least 1 (an idle machine keeps the bound as it is) and at most 10; 1 where it cannot be read.
inline double busyMachineFactor()
{
    std::ifstream file("/proc/loadavg");
    double lastMinute = 0;
    double lastFive = 0;
    double lastFifteen = 0;
    long runnable = 0;
    char slash = 0;
    long tasks = 0;
    if (!(file >> lastMinute >> lastFive >> lastFifteen >> runnable >> slash >> tasks)) {
        return 1.0;
    }
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    // The reading process is one of the runnable tasks.
    const double waiting = std::max(lastMinute, double(runnable - 1));
    return std::clamp(waiting / cores, 1.0, 10.0);
}

// `idleBound` times busyMachineFactor(), read when called: call it once the event came (or
// before a wait whose limit it sets), so that the load of the timed stretch is counted.
inline std::chrono::milliseconds stretchedForLoad(std::chrono::milliseconds idleBound)
{
    return std::chrono::milliseconds(std::llround(double(idleBound.count()) * busyMachineFactor()));
}

} // namespace wendaro::testing
