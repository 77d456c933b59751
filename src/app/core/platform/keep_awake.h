#pragma once

#include "core/platform/desktop_idle_inhibitor.h"
#include "core/platform/idle_inhibitor.h"
#include "core/providers/provider_container.h"

#include <memory>
#include <QSet>

namespace wendaro {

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
    [](ProviderContainer&) { return std::make_shared<KeepAwake>(desktopIdleInhibitor()); } };

} // namespace wendaro
