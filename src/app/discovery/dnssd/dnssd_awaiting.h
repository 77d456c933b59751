#pragma once

// Coroutine forms of the DNS-SD requests, for callers that await an answer rather than
// connect to the signals. Each waits at most the given time.

#include "discovery/dnssd/dnssd_registration.h"
#include "discovery/dnssd/dnssd_service.h"

#include <chrono>
#include <QCoroTask>
#include <QHostAddress>

namespace wendaro {

// The registered name once the daemon has confirmed the registration; throws DnsSdError
// when it fails, when the registration object goes away, or when the time is up.
QCoro::Task<QString> waitUntilRegistered(DnsSdRegistration& registration, std::chrono::milliseconds timeout);

// Resolves the service once; throws DnsSdError on failure or time-out.
QCoro::Task<DnsSdResolvedService> resolveDnsSdService(
    DnsSdService service, std::chrono::milliseconds timeout);

// The IPv4 addresses answered for the host name: those that have arrived when the first
// answer is handled. Empty when none came in time; throws DnsSdError on failure.
QCoro::Task<QList<QHostAddress>> queryIpv4Addresses(
    QString hostName, int interfaceIndex, std::chrono::milliseconds timeout);

} // namespace wendaro
