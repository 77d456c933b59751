#pragma once

#include <chrono>
#include <QAbstractSocket>
#include <QCoro/QCoroTask>

namespace wendaro {

// Waits for a socket that is connecting to end up connected or not: true once it is connected,
// false as soon as the connection fails (a refused port answers at once) or when the time-out
// passes first. A socket not connecting answers its state at once.
QCoro::Task<bool> waitForConnection(QAbstractSocket& socket, std::chrono::milliseconds timeout);

} // namespace wendaro
