#pragma once

#include <functional>
#include <memory>

namespace wendaro {

// One-shot timers for the drop region, replaced by a fake clock in tests. Dropping the
// returned handle stops the timer.
class DropTimers {
public:
    virtual ~DropTimers() = default;
    virtual std::shared_ptr<void> start(int ms, std::function<void()> fire) = 0;
};

// Timers on the event loop.
std::shared_ptr<DropTimers> eventLoopDropTimers();

} // namespace wendaro
