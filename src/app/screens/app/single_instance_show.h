#pragma once

#include "core/persistence/persistence_service.h"
#include "core/persistence/profile_lock.h"

#include <chrono>
#include <memory>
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

// How long a start that finds the profile held goes on asking the holder to show itself: a
// holder that is starting too answers only once its server runs.
inline constexpr std::chrono::milliseconds kHandOverLimit { 5000 };
inline constexpr std::chrono::milliseconds kHandOverPause { 250 };

// A start that finds the profile at `preferencesPath` held by another process: asks that one
// (with what the preferences file holds at each try, so also a holder that is still filling
// a new profile) to show its window, until it answers or kHandOverLimit has passed. Answers
// the profile's lock when the holder ended meanwhile (this start then goes on as the only
// one); null when the holder showed its window (this start ends, having written nothing).
// Throws ProfileLockError when the holder did not answer in time.
QCoro::Task<std::unique_ptr<ProfileLock>> handOverToProfileHolder(QString preferencesPath);

} // namespace wendaro
