#pragma once

#include <QObject>

#include <functional>
#include <utility>

namespace wendaro {

// The signal half of a notifier, so that watchers can connect with Qt's machinery.
class NotifierSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

// A notifier owns one immutable state value and replaces it whole; every replacement
// notifies the watchers, also when the new value equals the old one.
template <class State>
class Notifier : public NotifierSignals {
public:
    explicit Notifier(State initial = State {}) : m_state(std::move(initial)) {}

    const State& state() const { return m_state; }

    void setState(State next)
    {
        m_state = std::move(next);
        Q_EMIT changed();
    }

    // Calls the watcher with the new state after every replacement, for as long as the
    // context object lives.
    QMetaObject::Connection watch(QObject* context, std::function<void(const State&)> watcher)
    {
        return QObject::connect(this, &NotifierSignals::changed, context,
            [this, watcher = std::move(watcher)] { watcher(m_state); });
    }

private:
    State m_state;
};

}  // namespace wendaro
