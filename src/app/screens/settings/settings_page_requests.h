#pragma once

#include "core/providers/provider_container.h"

#include <QObject>

namespace wendaro {

// What the settings page asks of other parts of the application: a page of another area,
// and the window frame it refreshes. The page only emits; the application's wiring connects
// each request once. Unconnected, a request changes nothing.
class SettingsPageRequests : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // The welcome flow again, closed by its own last step.
    void welcomeAgainRequested();
    // The theme's brightness changed: the window frame follows it.
    void themeBrightnessChanged();
};

inline const Provider<SettingsPageRequests> settingsPageRequestsProvider { "settingsPageRequestsProvider",
    [](ProviderContainer&) { return std::make_shared<SettingsPageRequests>(); } };

} // namespace wendaro
