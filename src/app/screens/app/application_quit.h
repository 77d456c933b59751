#pragma once

#include "core/providers/provider_container.h"

#include <functional>

namespace wendaro {

// How a screen ends the application through its clean-up sequence (hide, tell the peers,
// finish the writes, end). The session installs it; without a session it does nothing.
struct ApplicationQuit {
    std::function<void()> quit = [] {};
};

inline const Provider<ApplicationQuit> applicationQuitProvider { "applicationQuitProvider",
    [](ProviderContainer&) { return std::make_shared<ApplicationQuit>(); } };

} // namespace wendaro
