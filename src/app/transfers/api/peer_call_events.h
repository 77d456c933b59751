#pragma once

#include "transfers/clients/peer_call.h"

#include <qcoro/qcorotask.h>

namespace wendaro {

// Completes at the next thing that happens to the call: headers or body bytes arrived, or
// the call ended. Callers test the state they wait for before and after.
QCoro::Task<void> nextCallEvent(PeerCall& call);

// Completes once the answer's headers are in or the call has ended.
QCoro::Task<void> waitForAnswerHeaders(PeerCall& call);

// True once a status line arrived.
bool hasAnswerHeaders(const PeerCall& call);

} // namespace wendaro
