#pragma once

#include <coroutine>
#include <deque>
#include <optional>
#include <utility>

namespace wendaro {

// A single-listener stream of values: values added while nobody waits stay queued until
// the listener reads them; after close() the listener drains what is queued and then gets
// no value.
//
//   while (auto value = co_await stream.next()) { ... }
//
// The listener is resumed inside add() or close(), on the caller's stack; the event loop is
// the only thread, so nothing here needs a lock.
template <class T> class ResultStream {
public:
    ResultStream() = default;
    ResultStream(const ResultStream&) = delete;
    ResultStream& operator=(const ResultStream&) = delete;

    void add(T value)
    {
        if (m_closed) {
            return;
        }
        m_queue.push_back(std::move(value));
        wakeListener();
    }

    void close()
    {
        if (m_closed) {
            return;
        }
        m_closed = true;
        wakeListener();
    }

    bool isClosed() const { return m_closed; }
    std::size_t pendingCount() const { return m_queue.size(); }

    auto next()
    {
        struct Awaiter {
            ResultStream* stream;
            bool await_ready() const noexcept { return !stream->m_queue.empty() || stream->m_closed; }
            void await_suspend(std::coroutine_handle<> listener) noexcept { stream->m_listener = listener; }
            std::optional<T> await_resume()
            {
                if (stream->m_queue.empty()) {
                    return std::nullopt;
                }
                std::optional<T> value(std::move(stream->m_queue.front()));
                stream->m_queue.pop_front();
                return value;
            }
        };
        return Awaiter { this };
    }

private:
    void wakeListener()
    {
        if (auto listener = std::exchange(m_listener, nullptr)) {
            listener.resume();
        }
    }

    std::deque<T> m_queue;
    std::coroutine_handle<> m_listener;
    bool m_closed = false;
};

} // namespace wendaro
