#pragma once

#include "core/async/completion_signal.h"
#include "core/files/cancel_token.h"
#include "core/paired/favorite_device_choices.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/records/favorite_device.h"
#include "core/records/server_state.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

namespace wendaro {

// The pair request that waits for the person's answer, shared by its page and by the
// connection that waits for that answer. It outlives that connection: when the same device
// asks again (its link dropped without a close, and it came back), the newer request takes
// this one over, so the page stays, shows the newer request and answers it, and the
// connection that asked before is let go.
class PendingPairRequest : public QObject, public std::enable_shared_from_this<PendingPairRequest> {
    Q_OBJECT
public:
    PendingPairRequest();

    // The channel answerPairRequest reaches this request through (the server state holds it).
    const PairResponseChannel& channel() const { return m_channel; }
    // The entry the request proposes.
    const FavoriteDevice& candidate() const { return m_candidate; }
    // Set once the request is answered: true for an approval.
    const std::optional<bool>& answer() const { return m_answer; }
    // Canceled once the connection that asked last has closed: nobody is left to answer, so
    // the request is declined and its page closes.
    const CancelTokenPtr& requesterGone() const { return m_requesterGone; }

    // Makes the connection whose close `connectionClosed` tells the one the answer goes to,
    // proposing `candidate`, built from `seen` (the paired device of its fingerprint then,
    // none when it was not listed); the connection that waited before is let go. The result
    // completes once the request is answered or taken over by a newer connection (then
    // `isAnsweredTo` no longer holds for it), failed when the page failed.
    CompletionSignal waitForAnswer(
        FavoriteDevice candidate, std::optional<FavoriteDevice> seen, CancelTokenPtr connectionClosed);
    bool isAnsweredTo(const CompletionSignal& wait) const { return m_wait.isSameAs(wait); }

    // Stores the requester as the person approved it, their choices (when they made any) on
    // the entry as it stands then, and answers yes; a failed store answers nothing. The
    // request must be held by a shared pointer.
    QCoro::Task<void> approve(FavoriteDevicesNotifier& devices, std::optional<FavoriteDeviceChoices> choices);
    void decline() { m_channel.answer(false); }

    // No page shows the request any more, or none could: an answer that has not come within
    // `limit` is a no.
    void answerWithin(std::chrono::milliseconds limit);
    // The page failed: the connection that waits gets the failure.
    void fail(std::exception_ptr failure);

Q_SIGNALS:
    // A newer request of the same device proposes another candidate.
    void candidateChanged();

private:
    void receive(bool accepted);

    PairResponseChannel m_channel;
    FavoriteDevice m_candidate;
    std::optional<FavoriteDevice> m_seen;
    std::optional<bool> m_answer;
    CancelTokenPtr m_requesterGone = std::make_shared<CancelToken>();
    CancelTokenPtr m_connectionClosed;
    QMetaObject::Connection m_watchingConnection;
    CompletionSignal m_wait;
    QTimer m_answerLimit;
};

} // namespace wendaro
