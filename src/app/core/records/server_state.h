#pragma once

#include "core/records/record.h"

#include <functional>
#include <memory>

namespace wendaro {

class HttpServer;

// Where the host user's answer to a waiting pair request is delivered. Copies share one
// channel, so a copy kept in a new ServerState still reaches the waiting request; only the
// first answer is delivered.
class PairResponseChannel {
public:
    PairResponseChannel() = default;
    explicit PairResponseChannel(std::function<void(bool accepted)> receiver);

    // Delivers the answer; false when the channel is empty or already had one.
    bool answer(bool accepted) const;
    bool isAnswered() const;

    explicit operator bool() const { return bool(m_state); }
    // The same channel, not an equal one.
    bool operator==(const PairResponseChannel&) const = default;

private:
    struct State {
        std::function<void(bool)> receiver;
        bool answered = false;
    };
    std::shared_ptr<State> m_state;
};

// The running HTTPS server of this device and the pair request waiting for the host user.
// It has no JSON form: encoding fails while it holds a server or a channel.
struct ServerState {
    WENDARO_RECORD(ServerState)

    std::shared_ptr<HttpServer> httpServer;
    QString alias; // the name this device announces while the server runs
    int port = 0;
    std::optional<QString> pairFingerprint; // of the device whose pair request waits
    std::optional<PairResponseChannel> pairResponseHandler;

    static auto fields()
    {
        return std::tuple { unmappedField("httpServer", &ServerState::httpServer),
            field("alias", &ServerState::alias), field("port", &ServerState::port),
            optionalField("pairFingerprint", &ServerState::pairFingerprint),
            unmappedField("pairResponseHandler", &ServerState::pairResponseHandler) };
    }
};

} // namespace wendaro
