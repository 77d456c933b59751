/*
 * Implements the one-shot timers with one QTimer per start() call, owned by the returned handle.
 */
#include "transfers/uploads/drop_timers.h"

#include <QTimer>

namespace wendaro {
namespace {

class EventLoopDropTimers : public DropTimers {
public:
    std::shared_ptr<void> start(int ms, std::function<void()> fire) override
    {
        auto timer = std::make_shared<QTimer>();
        timer->setSingleShot(true);
        // The timer is also the context object, so destroying it removes the connection together
        // with the callback.
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(fire));
        timer->start(ms);
        return timer;
    }
};

} // namespace

std::shared_ptr<DropTimers> eventLoopDropTimers()
{
    static const std::shared_ptr<DropTimers> timers = std::make_shared<EventLoopDropTimers>();
    return timers;
}

} // namespace wendaro
