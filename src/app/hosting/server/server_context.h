#pragma once

#include "core/providers/provider_container.h"
#include "core/records/server_state.h"

#include <functional>
#include <optional>

namespace wendaro {

// The server's state while it runs, absent while it is stopped.
using OptionalServerState = std::optional<ServerState>;
using ServerStateTransform = std::function<OptionalServerState(const OptionalServerState&)>;

// What the route controllers get of the server notifier, without a reference to it.
struct ServerContext {
    std::function<ProviderContainer&()> container;
    // The running server's state; calling it while the server is stopped is a programming
    // error (it throws std::logic_error).
    std::function<ServerState()> currentState;
    // Replaces the state with the transform's result and answers the new state.
    std::function<OptionalServerState(const ServerStateTransform&)> updateState;
};

} // namespace wendaro
