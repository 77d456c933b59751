#include "discovery/network_change/network_restart_loop.h"

#include <exception>

namespace wendaro {

NetworkRestartLoop::NetworkRestartLoop(Pass pass)
    : m_pass(std::move(pass))
{
}

NetworkRestartLoop::~NetworkRestartLoop()
{
    *m_alive = false;
}

QCoro::Task<> NetworkRestartLoop::requestRestart()
{
    ++m_requests;
    std::shared_ptr<SharedOperation> loop = m_running;
    if (!loop) {
        loop = SharedOperation::start(runLoop());
        // A loop that finished without waiting has cleared nothing yet; keep none.
        if (!loop->isDone()) {
            m_running = loop;
        }
    }
    co_await loop->wait();
}

QCoro::Task<> NetworkRestartLoop::runLoop()
{
    const std::shared_ptr<bool> alive = m_alive;
    int handled = -1;
    while (*alive && handled != m_requests) {
        const int noted = m_requests;
        std::exception_ptr failure;
        try {
            QCoro::Task<> pass = m_pass();
            co_await std::move(pass);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!*alive) {
            co_return;
        }
        if (failure && m_requests == noted) {
            m_running.reset();
            std::rethrow_exception(failure);
        }
        handled = noted;
    }
    if (*alive) {
        m_running.reset();
    }
}

} // namespace wendaro
