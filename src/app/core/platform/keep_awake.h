#pragma once

#include "core/providers/provider_container.h"

#include <memory>
#include <QDBusConnection>
#include <QSet>

namespace wendaro {

// What actually stops the computer from going idle; switched on when the first holder
// asks and off when the last one lets go.
class IdleInhibitor {
public:
    virtual ~IdleInhibitor() = default;
    virtual void inhibit() = 0;
    virtual void release() = 0;
};

// The session's screen saver ("org.freedesktop.ScreenSaver" Inhibit/UnInhibit); without
// a bus it does nothing.
std::unique_ptr<IdleInhibitor> screenSaverIdleInhibitor(QDBusConnection bus = QDBusConnection::sessionBus());

// Keeps the computer awake while any holder wants it. Each holder (a download manager, an
// upload run, the upload page) switches only its own hold, so one that stops does not end
// the hold of another. Failures of the inhibitor never reach the holders.
class KeepAwake {
public:
    explicit KeepAwake(std::unique_ptr<IdleInhibitor> inhibitor);
    ~KeepAwake();

    void setHeld(const void* holder, bool held);
    bool isHeld() const { return !m_holders.isEmpty(); }

private:
    std::unique_ptr<IdleInhibitor> m_inhibitor;
    QSet<const void*> m_holders;
};

inline const Provider<KeepAwake> keepAwakeProvider { "keepAwakeProvider",
    [](ProviderContainer&) { return std::make_shared<KeepAwake>(screenSaverIdleInhibitor()); } };

} // namespace wendaro
