#pragma once

#include "core/providers/provider_container.h"

#include <QObject>

namespace wendaro {

// How a screen ends the application through its clean-up sequence (hide, tell the peers,
// finish the writes, end): it asks here, and the application's wiring connects the
// session's quit once. Unconnected, asking ends nothing.
class ApplicationQuit : public QObject {
    Q_OBJECT
public:
    void requestQuit() { Q_EMIT quitRequested(); }

Q_SIGNALS:
    void quitRequested();
};

inline const Provider<ApplicationQuit> applicationQuitProvider { "applicationQuitProvider",
    [](ProviderContainer&) { return std::make_shared<ApplicationQuit>(); } };

} // namespace wendaro
