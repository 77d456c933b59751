#pragma once

#include "core/async/lifetime_guard.h"
#include "core/async/operation_chain.h"
#include "core/providers/notifier.h"

#include <exception>
#include <functional>
#include <optional>
#include <QCoro/QCoroTask>
#include <type_traits>
#include <utility>

namespace wendaro {

// The one way a stored state changes: each change is a function from the latest state to the
// new one, and the queue applies them one after another. A change runs once every change
// queued before it has ended, on the state that one left, so a change that starts while
// another is being written waits for it instead of computing from a copy that is about to be
// replaced. The new state is then stored and, once the store has it, installed in the
// notifier; the caller's task completes there.
//
// A change that answers nothing changes nothing and stores nothing.
//
// A failure (the change throws, or its store fails) fails the caller's task, leaves the state
// as it was and does not hold up the changes queued after it: they compute from that state.
// The store may already hold the refused value in memory and would take it to the file with
// any later write, so after a failed store the queue stores the kept state again (through the
// queue's own store, from the refused state back to the kept one; a failure of that is not
// reported): the file then ends holding what the notifier reports, not what was refused.
//
// A store failure for which `keptInMemory` answers true is no failure of the change: the store
// holds the change for the rest of the run but will not take it to the file (the data was
// reset for the next start). The new state is installed, nothing is put back, and the caller's
// task completes plainly, so that memory and screens follow every change until the restart.
//
// The queue belongs to its notifier and must not outlive it.
template <class State> class StateChangeQueue {
public:
    // Stores the step from `previous` to `next`; completes when the store holds it.
    using Store = std::function<QCoro::Task<void>(const State& previous, const State& next)>;
    using KeptInMemory = std::function<bool(const std::exception_ptr& failure)>;

    StateChangeQueue(Notifier<State>& notifier, Store store, KeptInMemory keptInMemory = {})
        : m_notifier(notifier)
        , m_store(std::move(store))
        , m_keptInMemory(std::move(keptInMemory))
    {
    }
    StateChangeQueue(const StateChangeQueue&) = delete;
    StateChangeQueue& operator=(const StateChangeQueue&) = delete;

    // `change`: (const State& latest) -> std::optional<State>.
    template <class Change> QCoro::Task<void> apply(Change change)
    {
        return apply(std::move(change), m_store);
    }

    // The same, the new state stored by `write` instead of the queue's store (a change that
    // writes in its own way); the queue's store still puts the kept state back after a failure.
    template <class Change> QCoro::Task<void> apply(Change change, Store write)
    {
        auto turn = [guard = m_lifetime.guard(), notifier = &m_notifier, change = std::move(change),
                        write = std::move(write), restore = m_store, kept = m_keptInMemory]() mutable {
            return applyInTurn(
                guard, *notifier, std::move(change), std::move(write), std::move(restore), std::move(kept));
        };
        return m_chain.run(std::move(turn));
    }

    ~StateChangeQueue() { m_lifetime.end(); }

private:
    template <class Change>
    static QCoro::Task<void> applyInTurn(LifetimeGuard guard, Notifier<State>& notifier, Change change,
        Store write, Store restore, KeptInMemory keptInMemory)
    {
        // Changes still queued when the notifier went away have nothing to change.
        if (!guard) {
            co_return;
        }
        const State previous = notifier.state();
        std::optional<State> next = change(previous);
        if (!next) {
            co_return;
        }
        std::exception_ptr failure;
        try {
            // Named first: GCC 12 destroys a temporary of a co_await expression twice.
            QCoro::Task<void> storing = write(previous, *next);
            co_await storing;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && keptInMemory && keptInMemory(failure)) {
            failure = nullptr;
        }
        if (!guard) {
            if (failure) {
                std::rethrow_exception(failure);
            }
            co_return;
        }
        if (!failure) {
            notifier.setState(std::move(*next));
            co_return;
        }
        try {
            QCoro::Task<void> restoring = restore(*next, previous);
            co_await restoring;
        } catch (...) {
            // The caller learns of the first failure; the file stays as the last good write left it.
        }
        std::rethrow_exception(failure);
    }

    Notifier<State>& m_notifier;
    Store m_store;
    KeptInMemory m_keptInMemory;
    OperationChain m_chain;
    Lifetime m_lifetime;
};

} // namespace wendaro
