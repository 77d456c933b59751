#pragma once

#include "core/providers/provider_container.h"

#include <memory>

namespace wendaro {

// What the device routes ask of the application's window: a second start's show request
// and a pair request bring it to the person. The application's session implements it.
class HostWindow {
public:
    virtual ~HostWindow() = default;
    // Shows the main window (the show request of a second start).
    virtual void showAppWindow() = 0;
    // Brings the main window forward when it is minimised, hidden or not focused.
    virtual void bringWindowForward() = 0;
};

// The container's window: the one attached by the application's wiring, else none, which
// shows nothing.
class AttachedHostWindow final : public HostWindow {
public:
    void attach(std::shared_ptr<HostWindow> window) { m_window = std::move(window); }

    void showAppWindow() override
    {
        if (m_window) {
            m_window->showAppWindow();
        }
    }
    void bringWindowForward() override
    {
        if (m_window) {
            m_window->bringWindowForward();
        }
    }

private:
    std::shared_ptr<HostWindow> m_window;
};

inline const Provider<AttachedHostWindow> hostWindowProvider { "hostWindowProvider",
    [](ProviderContainer&) { return std::make_shared<AttachedHostWindow>(); } };

} // namespace wendaro
