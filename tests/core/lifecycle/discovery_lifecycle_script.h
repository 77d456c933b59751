/*
 * The object under test and the test share one script, and each call looks up its step there when
 * it is made. A test can therefore swap a step after the lifecycle object was built, and the next
 * call runs the new one.
 */
#pragma once

// Discovery's lifecycle as a test plays it: each step is a member the test may replace; by
// default each does nothing.

#include "core/lifecycle/discovery_lifecycle.h"

#include <functional>
#include <memory>

namespace wendaro::testing {

// A coroutine lambda reads its captures from the function object stored here, so a step must not
// be replaced while a task it began is still unfinished.
struct DiscoveryLifecycleScript {
    // The default is a coroutine that ends at once, because calling an empty std::function would
    // throw std::bad_function_call.
    std::function<QCoro::Task<void>()> startNetworkServices = []() -> QCoro::Task<void> { co_return; };
    std::function<QCoro::Task<void>()> stopForSleep = []() -> QCoro::Task<void> { co_return; };
    std::function<QCoro::Task<void>()> stopForQuit = []() -> QCoro::Task<void> { co_return; };
    std::function<QCoro::Task<void>()> resumeAfterWake = []() -> QCoro::Task<void> { co_return; };
};

class ScriptedDiscoveryLifecycle final : public DiscoveryLifecycle {
public:
    explicit ScriptedDiscoveryLifecycle(std::shared_ptr<DiscoveryLifecycleScript> script)
        : m_script(std::move(script))
    {
    }

    // The error callback is dropped, so a scripted start can report a failure only through its
    // task.
    QCoro::Task<void> startNetworkServices(std::function<void(std::exception_ptr)>) override
    {
        return m_script->startNetworkServices();
    }
    QCoro::Task<void> stopForSleep() override { return m_script->stopForSleep(); }
    QCoro::Task<void> stopForQuit() override { return m_script->stopForQuit(); }
    QCoro::Task<void> resumeAfterWake() override { return m_script->resumeAfterWake(); }

private:
    std::shared_ptr<DiscoveryLifecycleScript> m_script;
};

} // namespace wendaro::testing
