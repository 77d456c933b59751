#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

namespace wendaro {

// Fires once, when the awaited task has settled.
class TaskSettledSignal : public QObject {
    Q_OBJECT
public:
    bool isSettled() const { return m_settled; }
    void settle()
    {
        if (!m_settled) {
            m_settled = true;
            Q_EMIT settled();
        }
    }

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
};

namespace detail {

template <class T> struct AnswerWithinState {
    std::optional<T> value;
    std::exception_ptr error;
    TaskSettledSignal signal;
};

template <class T>
QCoro::Task<void> settleInto(QCoro::Task<T> task, std::shared_ptr<AnswerWithinState<T>> state)
{
    try {
        state->value = co_await std::move(task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->signal.settle();
}

} // namespace detail

// The task's value when it settles within the limit, nothing when the limit passes first.
// The task is not cancelled: it runs on and its late answer is dropped. Its failure within
// the limit passes to the caller.
template <class T>
QCoro::Task<std::optional<T>> answerWithin(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto state = std::make_shared<detail::AnswerWithinState<T>>();
    // Runs on by itself: a QCoro task whose handle is dropped frees its frame when it ends.
    detail::settleInto(std::move(task), state);
    if (!state->signal.isSettled()) {
        co_await qCoro(&state->signal, &TaskSettledSignal::settled, limit);
    }
    if (!state->signal.isSettled()) {
        co_return std::nullopt;
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    co_return std::move(state->value);
}

} // namespace wendaro
