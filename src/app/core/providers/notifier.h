#pragma once

#include <functional>
#include <memory>
#include <QObject>
#include <type_traits>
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
template <class State> class Notifier : public NotifierSignals {
public:
    explicit Notifier(State initial = State {})
        : m_state(std::move(initial))
    {
    }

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

    // Calls `onChange` with the selected part of the state after each replacement that
    // changed that part (the theme watches the settings' {themeMode, primaryColor}).
    template <class Select, class OnChange>
    QMetaObject::Connection watchPart(QObject* context, Select select, OnChange onChange)
    {
        using Part = std::decay_t<std::invoke_result_t<Select, const State&>>;
        auto last = std::make_shared<Part>(select(state()));
        return watch(
            context, [last, select = std::move(select), onChange = std::move(onChange)](const State& next) {
                Part part = select(next);
                if (part == *last) {
                    return;
                }
                *last = part;
                onChange(*last);
            });
    }

private:
    State m_state;
};

} // namespace wendaro
