#pragma once

#include <QObject>

namespace wendaro {

// Turns any of several signals into one that a coroutine can wait for.
class CallEventGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void happened();
};

} // namespace wendaro
