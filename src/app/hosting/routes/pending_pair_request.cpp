#include "hosting/routes/pending_pair_request.h"

#include <QPointer>
#include <utility>

namespace wendaro {

PendingPairRequest::PendingPairRequest()
    : m_channel([self = QPointer<PendingPairRequest>(this)](bool accepted) {
        if (self) {
            self->receive(accepted);
        }
    })
{
    m_answerLimit.setSingleShot(true);
    // A coarse timer may fire up to 5% early; the answer time limit is a floor.
    m_answerLimit.setTimerType(Qt::PreciseTimer);
    connect(&m_answerLimit, &QTimer::timeout, this, [this] { decline(); });
}

CompletionSignal PendingPairRequest::waitForAnswer(
    FavoriteDevice candidate, std::optional<FavoriteDevice> seen, CancelTokenPtr connectionClosed)
{
    m_candidate = std::move(candidate);
    m_seen = std::move(seen);
    CompletionSignal before = std::exchange(m_wait, CompletionSignal());
    if (m_answer) {
        m_wait.complete();
    }
    before.complete();
    QObject::disconnect(m_watchingConnection);
    m_connectionClosed = std::move(connectionClosed);
    if (m_connectionClosed) {
        CancelToken* watched = m_connectionClosed.get();
        const auto left = [this, watched] {
            // A connection let go closes too; only the one the answer goes to counts.
            if (m_connectionClosed.get() == watched) {
                m_requesterGone->cancel(QStringLiteral("The requester has gone"));
                decline();
            }
        };
        // From the event loop, not from inside the socket's own signal.
        m_watchingConnection = connect(watched, &CancelToken::canceled, this, left, Qt::QueuedConnection);
        if (watched->isCanceled()) {
            left();
        }
    }
    Q_EMIT candidateChanged();
    return m_wait;
}

QCoro::Task<void> PendingPairRequest::approve(
    FavoriteDevicesNotifier& devices, std::optional<FavoriteDeviceChoices> choices)
{
    // The page may go while the entry is stored; the answer must still be given.
    const std::shared_ptr<PendingPairRequest> keep = shared_from_this();
    FavoriteDevice stored;
    do {
        // A newer request of the device that came while the entry was being stored proposes
        // the ids the requester now waits with: those are stored too.
        stored = m_candidate;
        const FavoriteDeviceAction pair = PairFavoriteDeviceAction { m_candidate, m_seen, choices };
        auto storing = devices.dispatch(pair);
        co_await storing;
    } while (!(stored == m_candidate));
    m_channel.answer(true);
}

void PendingPairRequest::answerWithin(std::chrono::milliseconds limit)
{
    if (!m_answer) {
        m_answerLimit.start(limit);
    }
}

void PendingPairRequest::fail(std::exception_ptr failure)
{
    m_wait.fail(std::move(failure));
}

void PendingPairRequest::receive(bool accepted)
{
    m_answer = accepted;
    m_answerLimit.stop();
    m_wait.complete();
}

} // namespace wendaro
