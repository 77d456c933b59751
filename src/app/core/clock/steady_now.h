#pragma once

#include <chrono>

namespace wendaro {

// Now on the monotonic clock, as the services' default clocks read it (tests give their own).
inline std::chrono::microseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace wendaro
