#pragma once

#include "discovery/pool/result_stream.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <QCoroTask>
#include <vector>

namespace wendaro {

template <class T> using TaskFactory = std::function<QCoro::Task<T>()>;

// Runs a batch of asynchronous tasks, at most `limit` at a time, in the order given, and
// streams their results in the order in which they finish. A failing task yields nothing
// and the pool goes on. One pool per batch; it is never reused.
//
// The workers keep the pool alive until they end, so a caller may drop its reference at any
// time; the remaining results are then dropped.
template <class T> class TaskPool : public std::enable_shared_from_this<TaskPool<T>> {
    struct Private { };

public:
    TaskPool(Private, int limit, std::vector<TaskFactory<T>> factories)
        // A limit below 1 would start no worker and the stream would never end.
        : m_limit(std::max(limit, 1))
        , m_queue(std::make_move_iterator(factories.begin()), std::make_move_iterator(factories.end()))
        , m_emptyInput(factories.empty())
    {
    }

    static std::shared_ptr<TaskPool> run(int limit, std::vector<TaskFactory<T>> factories)
    {
        auto pool = std::make_shared<TaskPool>(Private {}, limit, std::move(factories));
        pool->pump();
        return pool;
    }

    // The single listener's stream; it ends when the pool is done or cancelled. A pool made
    // without any task ends its stream only when cancelled.
    ResultStream<T>& results() { return m_results; }

    // Starts no further task; the stream ends as soon as no worker runs, and the results of
    // the tasks still running are dropped.
    void cancel()
    {
        m_cancelled = true;
        m_queue.clear();
        if (m_running == 0) {
            close();
        }
    }

    int limit() const { return m_limit; }
    int running() const { return m_running; }
    bool isCancelled() const { return m_cancelled; }
    bool isClosed() const { return m_closed; }

private:
    void pump()
    {
        if (m_cancelled) {
            return;
        }
        while (!m_queue.empty() && m_running < m_limit && !m_results.isClosed()) {
            ++m_running;
            work(this->shared_from_this());
        }
    }

    static QCoro::Task<> work(std::shared_ptr<TaskPool> self)
    {
        while (!self->m_queue.empty() && !self->m_cancelled) {
            TaskFactory<T> factory = std::move(self->m_queue.front());
            self->m_queue.pop_front();
            std::optional<T> result;
            try {
                result.emplace(co_await factory());
            } catch (...) {
                // A failed probe is simply no answer.
            }
            if (self->m_cancelled || self->m_results.isClosed()) {
                break;
            }
            if (result) {
                self->m_results.add(std::move(*result));
            }
        }
        self->workerDone();
    }

    void workerDone()
    {
        --m_running;
        if (m_cancelled || (m_running == 0 && !m_emptyInput)) {
            close();
        }
    }

    void close()
    {
        if (m_closed) {
            return;
        }
        m_closed = true;
        m_results.close();
    }

    const int m_limit;
    std::deque<TaskFactory<T>> m_queue;
    const bool m_emptyInput;
    int m_running = 0;
    bool m_cancelled = false;
    bool m_closed = false;
    ResultStream<T> m_results;
};

// Makes the pool and starts it at once.
template <class T> std::shared_ptr<TaskPool<T>> runTaskPool(int limit, std::vector<TaskFactory<T>> factories)
{
    return TaskPool<T>::run(limit, std::move(factories));
}

} // namespace wendaro
