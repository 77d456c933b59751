#include "core/records/server_state.h"

namespace wendaro {

PairResponseChannel::PairResponseChannel(std::function<void(bool accepted)> receiver)
    : m_state(std::make_shared<State>(State { std::move(receiver), false }))
{
}

bool PairResponseChannel::answer(bool accepted) const
{
    if (!m_state || m_state->answered) {
        return false;
    }
    m_state->answered = true;
    // Moved out first: the receiver may drop the last copy of this channel.
    const std::function<void(bool)> receiver = std::move(m_state->receiver);
    if (receiver) {
        receiver(accepted);
    }
    return true;
}

bool PairResponseChannel::isAnswered() const
{
    return m_state && m_state->answered;
}

} // namespace wendaro
