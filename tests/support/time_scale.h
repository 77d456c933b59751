#pragma once

#include <chrono>

namespace wendaro::testing {

// How many times a bound of a test is stretched in this build: the sanitizers' build runs
// several times slower, more on a busy machine, and a bound only shows that a time-out works,
// never a speed. spinUntil stretches its own bound; a test stretches the time-outs it gives
// the code under test with scaled().
int timeScale();
std::chrono::milliseconds scaled(std::chrono::milliseconds bound);

} // namespace wendaro::testing
