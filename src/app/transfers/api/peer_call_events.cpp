/*
 * Lets coroutines wait on a call in flight by funneling its signals into one gate. The waits loop
 * around nextCallEvent, because a wake-up says only that something happened, not what.
 */
#include "transfers/api/peer_call_events.h"

#include "transfers/api/call_event_gate.h"

#include <memory>
#include <qcoro/qcorosignal.h>
#include <QNetworkReply>

namespace wendaro {

QCoro::Task<void> nextCallEvent(PeerCall& call)
{
    // A call that has ended may not signal again, so waiting on it could last forever.
    if (call.isFinished())
        co_return;
    // Lives in the coroutine's frame; the connections end with it, and no stale signal reaches a
    // later wait.
    auto gate = std::make_unique<CallEventGate>();
    QObject::connect(&call, &PeerCall::finished, gate.get(), &CallEventGate::happened);
    if (QNetworkReply* reply = call.reply()) {
        QObject::connect(reply, &QNetworkReply::readyRead, gate.get(), &CallEventGate::happened);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, gate.get(), &CallEventGate::happened);
    }
    co_await qCoro(gate.get(), &CallEventGate::happened);
}

bool hasAnswerHeaders(const PeerCall& call)
{
    return call.reply() && call.reply()->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

QCoro::Task<void> waitForAnswerHeaders(PeerCall& call)
{
    while (!call.isFinished() && !hasAnswerHeaders(call))
        co_await nextCallEvent(call);
}

} // namespace wendaro
