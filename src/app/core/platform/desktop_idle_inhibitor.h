#pragma once

#include "core/platform/idle_inhibitor.h"
#include "core/platform/idle_inhibitor_bus.h"

#include <memory>
#include <QDBusConnection>

namespace wendaro {

// The session's screen saver ("org.freedesktop.ScreenSaver" Inhibit/UnInhibit) and, where
// the session has none (a bare window manager, a remote session), the login manager's
// "idle:sleep" lock, held for as long as its file descriptor stays open. Without either it
// does nothing.
std::unique_ptr<IdleInhibitor> desktopIdleInhibitor(std::shared_ptr<IdleInhibitorBus> bus);

// The same on the real buses.
std::unique_ptr<IdleInhibitor> desktopIdleInhibitor();

// The screen saver on the given bus alone.
std::unique_ptr<IdleInhibitor> screenSaverIdleInhibitor(QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace wendaro
