/*
 * Runs the supplied pass again and again until a pass ends with no newer request counted.
 * requestRestart() raises the counter, then starts runLoop() or joins the one in progress through
 * m_running, and awaits it. The destructor ends the lifetime, which the loop tests after its await
 * before it touches a member again.
 */
#include "discovery/network_change/network_restart_loop.h"

#include <exception>

namespace wendaro {

NetworkRestartLoop::NetworkRestartLoop(Pass pass)
    : m_pass(std::move(pass))
{
}

NetworkRestartLoop::~NetworkRestartLoop()
{
    m_lifetime.end();
}

QCoro::Task<> NetworkRestartLoop::requestRestart()
{
    ++m_requests;
    std::optional<CompletionSignal> loop = m_running;
    if (!loop) {
        loop = CompletionSignal::forTask(runLoop());
        // A loop that finished without waiting has cleared nothing yet; keep none.
        if (!loop->isCompleted()) {
            m_running = loop;
        }
    }
    co_await *loop;
}

QCoro::Task<> NetworkRestartLoop::runLoop()
{
    const LifetimeGuard alive = m_lifetime.guard();
    int handled = -1;
    while (alive && handled != m_requests) {
        const int noted = m_requests;
        std::exception_ptr failure;
        try {
            QCoro::Task<> pass = m_pass();
            co_await std::move(pass);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive) {
            co_return;
        }
        // With newer requests the failure is dropped, because another pass follows: noted 1,
        // counter now 3, so the next pass notes 3 and its outcome counts.
        if (failure && m_requests == noted) {
            m_running.reset();
            std::rethrow_exception(failure);
        }
        handled = noted;
    }
    if (alive) {
        m_running.reset();
    }
}

} // namespace wendaro
