#pragma once

#include "core/persistence/persistence_service.h"

#include <chrono>
#include <QCoro/QCoroTask>

namespace wendaro {

inline constexpr std::chrono::milliseconds kShowConnectTimeout { 100 };
// Once something listens on the port, the TLS handshake with it gets longer than the connect:
// the running instance may be busy, and missing it would start a second full instance.
inline constexpr std::chrono::milliseconds kShowHandshakeTimeout { 1000 };
inline constexpr std::chrono::milliseconds kShowSendTimeout { 100 };
// Our own instance answers at once; one that accepts the connection and then stays silent
// must not hold up a second start.
inline constexpr std::chrono::milliseconds kShowReceiveTimeout { 500 };

// Asks an instance already running for this user to show its window: POST "/zelcor/remote/show"
// on the loopback address and the port setting, with the show token. Only an instance with
// this device's own certificate is asked (another user's instance on the port cannot answer).
// True for a 2xx answer; false for every other outcome, which means none runs.
QCoro::Task<bool> singleInstanceShow(const PersistenceService& persistence);

} // namespace wendaro
